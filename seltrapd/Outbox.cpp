// Outbox.cpp - the outbox files' text, reading them all, writing one.
#include "Outbox.h"

#include "hwmon_file.h"
#include "hwmon_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DurableFile.h"
#include "SnmpAction.h"

namespace seltrap
{
namespace
{
const char kMagic[] = "seltrapd-outbox 1";
const char kSuffix[] = ".queue";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
constexpr size_t kMaxOutboxSize = 32u << 20;

bool endsWith(const std::string &text, const char *suffix, size_t length)
{
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// The words of a line after its first word `key`.
bool parseLine(const std::string &line, const char *key, std::vector<std::string> &words)
{
    words.clear();
    const size_t keyLength = std::strlen(key);
    if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength ||
        line[keyLength] != ' ')
        return false;
    size_t start = keyLength + 1;
    for (;;)
    {
        const size_t blank = line.find(' ', start);
        std::string word;
        if (!decodeWord(line.substr(start, blank - start), word))
            return false;
        words.push_back(word);
        if (blank == std::string::npos)
            return true;
        start = blank + 1;
    }
}
}  // namespace

std::string outboxDirectoryIn(const std::string &dir)
{
    return dir + "/outbox";
}

std::string outboxPath(const std::string &outboxDir, const std::string &destination)
{
    return outboxDir + "/" + destination + kSuffix;
}

std::string formatOutbox(const std::string &destination, const TrapQueue &traps)
{
    std::string body = std::string(kMagic) + "\ndestination " + encodeWord(destination) + "\n";
    for (const TrapArgs &trap : traps)
    {
        body += "trap";
        for (const std::string &word : trap)
            body += " " + encodeWord(word);
        body += "\n";
    }
    return sealed(body);
}

bool parseOutbox(const std::string &content, const std::string &destination, TrapQueue &traps,
                 std::string &error)
{
    std::string body;
    if (!unseal(content, body, error))
        return false;
    const std::string head = std::string(kMagic) + "\ndestination " + encodeWord(destination) + "\n";
    if (body.compare(0, head.size(), head) != 0)
    {
        error = "it does not begin with \"" + std::string(kMagic) + "\" and its destination";
        return false;
    }
    TrapQueue parsed;
    size_t lineNumber = 3;
    for (std::string_view line : hwmon::splitLines(std::string_view(body).substr(head.size())))
    {
        TrapArgs args;
        if (!parseLine(std::string(line), "trap", args))
        {
            error = "line " + std::to_string(lineNumber) + " is not a valid trap line";
            return false;
        }
        parsed.push_back(std::move(args));
        ++lineNumber;
    }
    traps = std::move(parsed);
    return true;
}

std::map<std::string, TrapQueue> loadOutboxes(const std::string &outboxDir,
                                              std::vector<std::string> &problems)
{
    std::map<std::string, TrapQueue> outboxes;
    DIR *dir = ::opendir(outboxDir.c_str());
    if (!dir)
    {
        if (errno != ENOENT)
            problems.push_back("cannot read " + outboxDir + ": " + std::strerror(errno));
        return outboxes;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir))
        names.push_back(entry->d_name);
    ::closedir(dir);

    for (const std::string &name : names)
    {
        if (!endsWith(name, kSuffix, kSuffixLength))
            continue;
        const std::string destination = name.substr(0, name.size() - kSuffixLength);
        const std::string path = outboxDir + "/" + name;
        std::string content;
        std::string error;
        TrapQueue traps;
        const bool valid = alert::isValidDestination(destination);
        const FileRead read = readDurableFile(path, kMaxOutboxSize, content, error);
        if (read == FileRead::Absent)
            continue;
        if (valid && read == FileRead::Read && parseOutbox(content, destination, traps, error))
        {
            if (!traps.empty())
                outboxes[destination] = std::move(traps);
            continue;
        }
        if (!valid)
            error = "not a destination's name";
        const std::string aside = path + ".damaged";
        ::rename(path.c_str(), aside.c_str());
        problems.push_back("outbox " + path + " is damaged (" + error + "): moved to " + aside +
                           "; its traps are not sent");
    }
    return outboxes;
}

bool saveOutbox(const std::string &outboxDir, const std::string &destination,
                const TrapQueue &traps, std::string &error)
{
    if (!alert::isValidDestination(destination))
    {
        error = "'" + destination + "' cannot name an outbox";
        return false;
    }
    const std::string path = outboxPath(outboxDir, destination);
    if (!traps.empty())
        return makePrivateDirectory(outboxDir, error) &&
               replaceDurableFile(path, formatOutbox(destination, traps), error);
    if (::unlink(path.c_str()) != 0)
    {
        if (errno == ENOENT)
            return true;
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    const int flushed = hwmon::syncDirectory(outboxDir);
    if (flushed != 0)
        error = "cannot flush the directory " + outboxDir + ": " + std::strerror(flushed);
    return flushed == 0;
}
}  // namespace seltrap
