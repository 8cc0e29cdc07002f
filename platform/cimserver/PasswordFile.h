// PasswordFile.h - the CIM server's users file and its password hashes.
//
// The file, $PEGASUS_HOME/cimserver.passwd, holds one line per user:
//
//     name:hash
//
// where hash is a crypt(3) hash of the yescrypt method ("$y$...") made with
// a fresh random salt. The file is readable and writable by its owner only
// (mode 0600); the server refuses to use it otherwise. Writes replace the
// file atomically (temporary file, fsync, rename) under an exclusive lock
// on its directory, so concurrent changes never lose one another.
#ifndef CIMSERVER_PASSWORDFILE_H
#define CIMSERVER_PASSWORDFILE_H

#include "hwmon_text.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace cimserver
{

// The users file (or the authorization file beside it) could not be read
// or written; what() says which file and why.
class PasswordFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PasswordEntry
{
    std::string user;
    std::string hash;
};

class PasswordFile
{
public:
    static constexpr const char* kFileName = "cimserver.passwd";

    // Where the users file of a server home lives.
    static std::string pathIn(const std::string& pegasusHome);

    // A user name: 1 to 64 characters from letters, digits, '.', '_' and
    // '-', not starting with '-'.
    static bool validUserName(const std::string& user);
    // A password: 1 to 1024 bytes, no NUL, carriage return or line feed.
    static bool validPassword(const std::string& password);

    // Why the file may not be used (not a regular file, or readable or
    // writable by group or others), or the empty string when it is fine.
    // Throws PasswordFileError when it cannot be examined (e.g. missing).
    static std::string permissionProblem(const std::string& path);

    // Every entry, in file order. A missing file throws PasswordFileError;
    // malformed lines throw it too, naming the line number (never its
    // content, which could hold a hash).
    static std::vector<PasswordEntry> read(const std::string& path);

    // Locks the file's directory, reads the entries (none when the file
    // does not exist yet), lets change() edit them and, when it returns
    // true, writes them back atomically with mode 0600.
    template<class F>
    static void update(const std::string& path, F change);

    // A new yescrypt hash of password with a random salt.
    static std::string hashPassword(const std::string& password);
    // Whether password matches hash; the comparison takes the same time
    // wherever the first difference is.
    static bool verifyPassword(const std::string& password, const std::string& hash);

    // The exclusive lock of a file's directory, taken by every change of
    // the users file and of the authorization file beside it, so that one
    // change may cover both. Not recursive: a second lock of the same
    // directory in one process waits for the first.
    class DirectoryLock
    {
    public:
        explicit DirectoryLock(const std::string& filePath);
        ~DirectoryLock();
        DirectoryLock(const DirectoryLock&) = delete;
        DirectoryLock& operator=(const DirectoryLock&) = delete;

    private:
        int _fd;
    };

    // For the files of the server's home: the whole content of a file of at
    // most 1 MiB (what names the kind of file in messages), and its atomic
    // replacement with mode 0600 (temporary file, fsync, rename). Both
    // throw PasswordFileError.
    static std::string readSmallFile(const std::string& path, const char* what);
    static void replaceFile(const std::string& path, const std::string& text);
    // Calls visit(line, number) for each line of text that is not empty,
    // without its line feed, numbered from 1.
    template<class Visit>
    static void forEachLine(const std::string& text, Visit visit);

    // What tells that a file of the home changed on disk: device, inode,
    // size, mode and status change time (which moves with every write,
    // rename and chmod). Missing files compare equal to one another.
    struct Stamp
    {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        unsigned mode = 0;
        long long ctimeSeconds = 0;
        long ctimeNanoseconds = 0;
        bool operator==(const Stamp& o) const;
        bool operator!=(const Stamp& o) const { return !(*this == o); }
    };
    // The file's stamp; false (and an empty stamp) when it cannot be
    // examined, errno telling why.
    static bool stampOf(const std::string& path, Stamp& stamp);

    // The entries (none when the file does not exist), and writing them;
    // for a caller that holds the DirectoryLock.
    static std::vector<PasswordEntry> readIfExists(const std::string& path);
    static void write(const std::string& path, const std::vector<PasswordEntry>& entries);
};

template<class Visit>
void PasswordFile::forEachLine(const std::string& text, Visit visit)
{
    size_t lineNumber = 0;
    for (std::string_view view : hwmon::splitLines(text))
    {
        lineNumber++;
        std::string line(view);
        if (!line.empty())
            visit(line, lineNumber);
    }
}

template<class F>
void PasswordFile::update(const std::string& path, F change)
{
    DirectoryLock lock(path);
    std::vector<PasswordEntry> entries = readIfExists(path);
    if (change(entries))
        write(path, entries);
}

}  // namespace cimserver

#endif
