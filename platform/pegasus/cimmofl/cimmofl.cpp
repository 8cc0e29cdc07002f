// cimmofl - compiles MOF files into a CIM repository directly (without a
// CIM server).
//
//   cimmofl [-R REPOSITORY] [-n NAMESPACE] [-I DIR]... [-u] FILE...
//
// Exit status 0 when everything was written, 1 on any error; the first
// error goes to standard error as "file:line:column: message", and then
// the repository is left exactly as it was.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Compiler/MofCompiler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Reads the options into MofCompiler::Options and the rest into a list of MOF files, then hands
// both to a single MofCompiler::compile call. An option value may be attached ("-Rdir") or be the
// next argument, and "--" ends option parsing. Argument errors print a message plus the usage text
// and exit 1 before anything is compiled. Errors thrown while compiling are caught by type and
// reported on standard error.
PEGASUS_USING_PEGASUS;

namespace
{
// Printed to standard output for -h/--help, and appended after the message of every usage error on
// standard error.
const char kUsage[] =
    "Usage: cimmofl [-R REPOSITORY] [-n NAMESPACE] [-I DIR]... [-u] FILE...\n"
    "Compiles MOF files (qualifier, class and instance declarations) into a CIM\n"
    "repository. Nothing is written unless every file compiles.\n"
    "\n"
    "  -R REPOSITORY  the repository directory, created when missing\n"
    "                 (default: $PEGASUS_HOME/repository)\n"
    "  -n NAMESPACE   the namespace of declarations before any #pragma namespace\n"
    "                 (default: root/cimv2); namespaces are created as needed\n"
    "  -I DIR         also look for #pragma include files in DIR, after the\n"
    "                 including file's directory; may be repeated\n"
    "  -u, --update   replace classes, qualifier declarations and instances that\n"
    "                 exist with another content, instead of failing\n"
    "  -h, --help     show this help\n";

// Returns the exit status so that callers can write "return usageError(...)" and stop main at
// once.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "cimmofl: %s\n%s", message.c_str(), kUsage);
    return 1;
}
}

int main(int argc, char** argv)
{
    // Options keep whatever defaults MofCompiler::Options gives, except for the fields the
    // arguments below set.
    MofCompiler::Options options;
    std::vector<std::string> files;
    // Set only by -R, so that an empty PEGASUS_HOME matters only when no repository was given.
    bool repositoryGiven = false;
    for (int i = 1; i < argc; i++)
    {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-u" || arg == "--update")
        {
            options.update = true;
            continue;
        }
        if (arg == "--")
        {
            // Every argument after "--" is a file, even one that begins with '-'.
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        }
        // A lone "-" is shorter than two characters, so it is taken as a file name, not as an
        // option.
        if (arg.size() < 2 || arg[0] != '-')
        {
            files.push_back(arg);
            continue;
        }
        // Only the second character is looked at, so "--foo" reaches the unknown-option error
        // through option '-'.
        char option = arg[1];
        if (option != 'R' && option != 'n' && option != 'I')
            return usageError("unknown option " + arg);
        // "-R dir" or "-Rdir"
        std::string value = arg.size() > 2 ? arg.substr(2) : i + 1 < argc ? argv[++i] : "";
        // Both "-R" as the last argument and an explicit empty value such as "-R ''" end up here.
        if (value.empty())
            return usageError(std::string("-") + option + " needs a value");
        if (option == 'R')
        {
            options.repository = value;
            repositoryGiven = true;
        }
        else if (option == 'I')
            options.includeDirs.push_back(value);
        else
        {
            try
            {
                // The CIMNamespaceName constructor throws on a malformed name, which turns into a
                // usage error instead of a failure later in the compile.
                options.nameSpace = CIMNamespaceName(String(value.c_str()));
            }
            catch (const Exception&)
            {
                return usageError("\"" + value + "\" is not a valid namespace name");
            }
        }
    }
    if (!repositoryGiven)
    {
        const char* home = std::getenv("PEGASUS_HOME");
        if (home == nullptr || *home == '\0')
            return usageError("no repository: give -R or set PEGASUS_HOME");
        options.repository = std::string(home) + "/repository";
    }
    if (files.empty())
        return usageError("no MOF files given");

    try
    {
        // Returning 0 is reached only when compile returns without throwing.
        MofCompiler(options).compile(files);
        return 0;
    }
    catch (const MofError& e)
    {
        // Printed without the "cimmofl:" prefix that the other handlers add.
        std::fprintf(stderr, "%s\n", e.what());
    }
    catch (const Exception& e)
    {
        // Repository errors name the repository's file themselves.
        std::fprintf(stderr, "cimmofl: %s\n", static_cast<const char*>(e.getMessage().getCString()));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cimmofl: %s\n", e.what());
    }
    // Every handled exception falls through to here, so each compile failure exits with 1.
    return 1;
}
