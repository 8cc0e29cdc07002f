// ToolSupport.cpp - the parts cimuser and cimauth share.
#include "ToolSupport.h"

#include <cstdio>

namespace cimserver
{

const struct option kToolLongOptions[] = {{"home", required_argument, nullptr, 'H'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {nullptr, 0, nullptr, 0}};

ToolAction toolActionOf(int option)
{
    switch (option)
    {
    case 'a':
        return ToolAction::Add;
    case 'm':
        return ToolAction::Modify;
    case 'r':
        return ToolAction::Remove;
    case 'l':
        return ToolAction::List;
    default:
        return ToolAction::None;
    }
}

int readToolOptions(const char* tool, const char* usage, int argc, char* argv[],
                    const char* letters, ToolAction& action, std::string& home,
                    const std::function<int(int option)>& own)
{
    int c;
    opterr = 0;
    while ((c = getopt_long(argc, argv, letters, kToolLongOptions, nullptr)) != -1)
    {
        ToolAction chosen = toolActionOf(c);
        if (chosen != ToolAction::None)
        {
            if (action != ToolAction::None)
                return toolFailure(tool, "give one of -a, -m, -r and -l");
            action = chosen;
            continue;
        }
        switch (c)
        {
        case 'H':
            home = optarg;
            continue;
        case 'h':
            fputs(usage, stdout);
            return 0;
        case ':':
            return toolFailure(tool, std::string("option ") + argv[optind - 1] + " needs a value");
        default:
            break;
        }
        int status = c == '?' ? kToolOptionUnknown : own(c);
        if (status == kToolOptionTaken)
            continue;
        if (status != kToolOptionUnknown)
            return status;
        fprintf(stderr, "%s: unknown option %s\n%s", tool, argv[optind - 1], usage);
        return 2;
    }
    if (optind < argc || action == ToolAction::None)
    {
        fputs(usage, stderr);
        return 2;
    }
    return kToolOptionTaken;
}

int toolFailure(const char* tool, const std::string& message)
{
    fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return 1;
}

}  // namespace cimserver
