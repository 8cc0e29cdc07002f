// trapgen - sends one SNMPv1 trap built from its command line.
//
// Exit status: 0 when the trap was sent, 1 when it could not be sent,
// 2 on a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "trap_options.h"
#include "trap_sender.h"

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help"))
    {
        std::fputs(trapgen::kUsage, stdout);
        return 1;  // nothing was sent
    }

    trapgen::TrapOptions options;
    std::string error;
    if (!trapgen::parseTrapOptions(args, options, error))
    {
        std::fprintf(stderr, "trapgen: %s\n%s", error.c_str(), trapgen::kUsage);
        return 2;
    }
    if (!trapgen::sendTrap(options, error))
    {
        std::fprintf(stderr, "trapgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
