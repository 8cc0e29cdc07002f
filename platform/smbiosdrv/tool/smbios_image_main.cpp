// smbios-image - builds and shows SMBIOS images, event-log files and CMOS
// banks for the /dev/smbios driver (text formats: ImageDescription.h).
#include "EventLog.h"
#include "FileUtil.h"
#include "ImageDescription.h"
#include "SmbiosTable.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "Usage: smbios-image COMMAND ...\n"
    "\n"
    "  build DESCRIPTION IMAGE        write the image (dmidecode --dump-bin format)\n"
    "                                 that a text description describes\n"
    "  print IMAGE                    describe an image's structures as text\n"
    "                                 (building that text gives the same table)\n"
    "  log build DESCRIPTION FILE     write an event-log file from a description\n"
    "  log list FILE                  describe the entries of an event-log file\n"
    "  log append FILE TYPE YYYY-MM-DD HH:MM:SS [DATA-BYTE...]\n"
    "                                 add an entry, e.g. 0x01 2024-03-01 09:00:00\n"
    "                                 00 06 FC FF FF FF (hex data bytes)\n"
    "  log clear FILE                 keep only the log's 16-byte header\n"
    "  cmos build DESCRIPTION FILE    write a 256-byte CMOS bank from lines of\n"
    "                                 \"REGISTER VALUE\"\n"
    "  help                           show this text\n";

std::string readText(const std::string &path)
{
    std::vector<uint8_t> bytes = smbiosimage::readFileBytes(path, 16u << 20);
    return std::string(bytes.begin(), bytes.end());
}

int run(const std::vector<std::string> &args)
{
    using namespace smbiosimage;
    auto is = [&](std::initializer_list<const char *> words, size_t minArgs, size_t maxArgs) {
        if (args.size() < minArgs || args.size() > maxArgs)
            return false;
        size_t i = 0;
        for (const char *w : words)
            if (i >= args.size() || args[i++] != w)
                return false;
        return true;
    };
    if (is({"build"}, 3, 3))
        parseImageDescription(readText(args[1]), args[1]).writeImage(args[2]);
    else if (is({"print"}, 2, 2))
        std::fputs(describeImage(SmbiosTable::fromImage(readFileBytes(args[1]))).c_str(), stdout);
    else if (is({"log", "build"}, 4, 4))
        parseLogDescription(readText(args[2]), args[2]).write(args[3]);
    else if (is({"log", "list"}, 3, 3))
        std::fputs(describeLog(readFileBytes(args[2])).c_str(), stdout);
    else if (is({"log", "append"}, 6, 6 + kLogEntryMaxLength))
        appendLogEntry(args[2], parseLogEntry(std::vector<std::string>(args.begin() + 3, args.end())));
    else if (is({"log", "clear"}, 3, 3))
        writeFileAtomically(args[2], clearedLog(readFileBytes(args[2])));
    else if (is({"cmos", "build"}, 4, 4))
        writeFileAtomically(args[3], parseCmosDescription(readText(args[2]), args[2]));
    else if (is({"help"}, 1, 1) || is({"--help"}, 1, 1))
        std::fputs(kUsage, stdout);
    else
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}
}  // namespace

int main(int argc, char **argv)
{
    try
    {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "smbios-image: %s\n", e.what());
        return 1;
    }
}
