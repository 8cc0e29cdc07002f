/*
 * provutil.h - command and file helpers of the inventory providers.
 *
 * Plain C interface. Paths are taken as given: callers resolve the
 * system's fixed paths under HWMON_ROOT first (hwmon_root_path), except
 * provutil_find_command, which does that itself.
 *
 * "Contains" always means a plain substring test (no patterns, no
 * wildcards); an empty pattern is contained in every name and line.
 */
#ifndef PROVUTIL_H
#define PROVUTIL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Flag of n_ls_grep and n_grep: compare ASCII letters ignoring case. */
#define PROVUTIL_ICASE 0x1
#define PROVUTIL_FLAGS_MASK PROVUTIL_ICASE

/*
 * The number of entries of the directory `dir`, "." and ".." included;
 * -1 when it cannot be read.
 */
int n_ls(const char *dir);

/*
 * The number of entries of `dir` whose names contain `pattern`; -1 when
 * the directory cannot be read, an argument is null or `flags` has a bit
 * outside PROVUTIL_FLAGS_MASK.
 */
int n_ls_grep(const char *dir, const char *pattern, int flags);

/*
 * The number of lines of `file` that contain `pattern`; -1 as for
 * n_ls_grep. The last line counts even without a line feed.
 */
int n_grep(const char *file, const char *pattern, int flags);

/*
 * Copies the `number`-th line of `file` that contains `pattern` (counted
 * from 1; 0 means the first) into `buf`, without its line end, cut to
 * `size` - 1 bytes and terminated. Returns 1 when there is such a line,
 * 0 when there is none or the file cannot be read (buf then holds the
 * empty string when size > 0).
 */
int s_grep(const char *file, const char *pattern, int number, char *buf, int size);

/*
 * Creates a new, empty file in the system's temporary directory ($TMPDIR
 * when it names a directory, else /tmp) whose name is `prefix` followed by
 * six random characters, exclusively and with mode 0600, and writes its
 * terminated path into `buf` (`size` bytes). The caller removes the file.
 * Returns 0, or -1 when the prefix is null or holds a '/', the path does
 * not fit, or the file cannot be created.
 */
int createTmpFileName(char *buf, const char *prefix, int size);

/* Result of system_out and provutil_run_argv for a program that did not
 * finish within the time limit and was killed. */
#define PROVUTIL_TIMED_OUT (-2)

/*
 * The time limit of a command run by system_out and provutil_run_argv, in
 * milliseconds: 5000, unless HWMON_COMMAND_TIMEOUT_MS holds another number
 * (1 to 600000).
 */
int provutil_command_time_limit_ms(void);

/*
 * Runs the program `command` (a path; no arguments, no shell) with its
 * standard output written to `outfile` (truncated, or created with mode
 * 0600), standard input and error on /dev/null, and LC_ALL=C, in a process
 * group of its own. Returns the program's exit status (0 on success),
 * 128 + the signal number when a signal ended it, -1 when it could not be
 * started, or PROVUTIL_TIMED_OUT when it ran past the time limit: then it
 * and everything it started were killed (SIGKILL), and `outfile` holds what
 * it wrote so far.
 */
int system_out(const char *command, const char *outfile);

/*
 * As system_out, for the null-terminated argument vector `argv`
 * (argv[0] is the program's path).
 */
int provutil_run_argv(const char *const argv[], const char *outfile);

/*
 * Finds the system command `name` (a plain file name): the first
 * executable file of /sbin, /usr/sbin, /bin and /usr/bin, in that order,
 * each resolved under HWMON_ROOT. Writes its path into `out` and returns
 * 0; when none exists writes the resolved /sbin path and returns -1.
 * Returns -1 with an empty `out` when `name` is null, empty or holds a
 * '/', or the path does not fit.
 */
int provutil_find_command(const char *name, char *out, int size);

/*
 * Makes `text` valid UTF-8 in place: every byte that does not belong to a
 * well-formed sequence becomes '?'. Returns the number of bytes replaced.
 */
int provutil_fix_utf8(char *text);

#ifdef __cplusplus
}

#include <string_view>

/* n_grep and s_grep on the lines of `text` instead of a file's. */
int n_grep_text(std::string_view text, const char *pattern, int flags);
int s_grep_text(std::string_view text, const char *pattern, int number, char *buf, int size);
#endif

#endif
