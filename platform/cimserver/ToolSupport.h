// ToolSupport.h - what cimuser and cimauth share: OpenPegasus's action
// letters, the long options and the form of a failure.
#ifndef CIMSERVER_TOOLSUPPORT_H
#define CIMSERVER_TOOLSUPPORT_H

#include <getopt.h>

#include <functional>
#include <string>

namespace cimserver
{

enum class ToolAction
{
    None,
    Add,     // -a
    Modify,  // -m
    Remove,  // -r
    List     // -l
};

// The action an option letter chooses; None for any other option.
ToolAction toolActionOf(int option);

// --home=DIR (as 'H') and --help (as 'h').
extern const struct option kToolLongOptions[];

// What readToolOptions' handler of a tool's own options returns when it
// took the option and the reading goes on, or when the option is not one
// of the tool's (any other value: the tool ends with that status).
constexpr int kToolOptionTaken = -1;
constexpr int kToolOptionUnknown = -2;

// Reads a tool's command line with getopt_long (`letters` as its short
// options, kToolLongOptions as its long ones): the action letters (one of
// them, exactly once), --home into `home`, --help (usage on standard
// output, status 0); `own` handles every other option. An option without
// its value fails, an unknown option or argument, or no action, writes
// the usage to standard error with status 2. Returns kToolOptionTaken when
// the tool goes on, else the status the tool ends with.
int readToolOptions(const char* tool, const char* usage, int argc, char* argv[],
                    const char* letters, ToolAction& action, std::string& home,
                    const std::function<int(int option)>& own);

// Writes "TOOL: MESSAGE" to standard error and returns 1, the tools'
// failure status.
int toolFailure(const char* tool, const std::string& message);

}  // namespace cimserver

#endif
