// cimuser.cpp - manages the CIM server's users: add, change the password
// of, remove and list the users of HOME/cimserver.passwd.
//
// A password is read from the terminal without echo (asked twice), or as
// one line of standard input when that is not a terminal. It is never
// taken from the command line, where other users could see it.
//
// Rights (cimauth): the first user added to a home without users and
// without rights may read and change every namespace, so that a fresh
// server is usable at once; any other new user has no right until cimauth
// gives one. Removing a user removes its rights.
#include "AuthorizationFile.h"
#include "PasswordFile.h"
#include "ServerOptions.h"
#include "ToolSupport.h"

#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace cimserver;

namespace
{
const char kUsage[] =
    "Usage: cimuser -a -u NAME     add a user\n"
    "       cimuser -m -u NAME     change a user's password\n"
    "       cimuser -r -u NAME     remove a user\n"
    "       cimuser -l             list the users\n"
    "Options:\n"
    "       --home=DIR             the server's home (default $PEGASUS_HOME, else\n"
    "                              /usr/local/share/pegasus)\n"
    "       -h, --help             show this help\n"
    "The password is read from the terminal without echo, or as one line of\n"
    "standard input; it is never taken from the command line.\n"
    "The first user of a home without users may read and change every namespace;\n"
    "other users get their rights with cimauth. Removing a user removes its rights.\n";

// Wipes a string that held a password when it goes out of scope.
struct Wiped
{
    std::string& text;
    ~Wiped() { explicit_bzero(text.data(), text.size()); }
};

// One line from fd, without its line feed. False at end of input before
// any character.
bool readLine(FILE* in, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = fgetc(in)) != EOF)
    {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// Reads one password line from the terminal with echo off.
bool readHidden(const char* prompt, std::string& password)
{
    fputs(prompt, stderr);
    fflush(stderr);
    struct termios old;
    bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
    if (restore)
    {
        struct termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool ok = readLine(stdin, password);
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    fputs("\n", stderr);
    return ok;
}

bool readPassword(std::string& password, std::string& error)
{
    if (isatty(STDIN_FILENO))
    {
        std::string again;
        Wiped wipe{again};
        if (!readHidden("Password: ", password) || !readHidden("Retype password: ", again))
        {
            error = "no password given";
            return false;
        }
        if (password != again)
        {
            error = "the passwords do not match";
            return false;
        }
    }
    else if (!readLine(stdin, password))
    {
        error = "no password on standard input";
        return false;
    }
    if (!PasswordFile::validPassword(password))
    {
        error = "a password must be 1 to 1024 characters on one line";
        return false;
    }
    return true;
}

int fail(const std::string& message)
{
    return toolFailure("cimuser", message);
}

using Action = ToolAction;
}  // namespace

int main(int argc, char* argv[])
{
    Action action = Action::None;
    std::string user;
    std::string home;
    auto own = [&](int option) {
        switch (option)
        {
        case 'u':
            user = optarg;
            return kToolOptionTaken;
        case 'w':
        case 'n':
            return fail(
                "passwords are never taken from the command line; cimuser asks "
                "for them");
        default:
            return kToolOptionUnknown;
        }
    };
    int options = readToolOptions("cimuser", kUsage, argc, argv, ":amrlu:hw:n:", action, home, own);
    if (options != kToolOptionTaken)
        return options;
    if (action != Action::List && !PasswordFile::validUserName(user))
        return fail("a user name (-u) of 1 to 64 letters, digits, '.', '_' and '-' is needed");

    std::string path = PasswordFile::pathIn(resolvePegasusHome(home));
    try
    {
        if (action == Action::List)
        {
            if (access(path.c_str(), F_OK) != 0)
                return 0;
            for (const PasswordEntry& entry : PasswordFile::read(path))
                printf("%s\n", entry.user.c_str());
            return 0;
        }
        std::string hash;
        if (action == Action::Add || action == Action::Modify)
        {
            std::string password;
            Wiped wipe{password};
            std::string error;
            if (!readPassword(password, error))
                return fail(error);
            hash = PasswordFile::hashPassword(password);
        }
        // One lock for both files: the users and their rights change
        // together.
        std::string authPath = AuthorizationFile::pathIn(resolvePegasusHome(home));
        PasswordFile::DirectoryLock lock(path);
        std::vector<PasswordEntry> entries = PasswordFile::readIfExists(path);
        std::vector<Authorization> rights = AuthorizationFile::readIfExists(authPath);
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const PasswordEntry& e) { return e.user == user; });
        bool firstUser = entries.empty() && rights.empty();
        switch (action)
        {
        case Action::Add:
            if (found != entries.end())
                return fail("user " + user + " exists already (use -m to change the password)");
            entries.push_back(PasswordEntry{user, hash});
            break;
        case Action::Modify:
            if (found == entries.end())
                return fail("there is no user " + user);
            found->hash = hash;
            break;
        case Action::Remove:
            if (found == entries.end())
                return fail("there is no user " + user);
            entries.erase(found);
            break;
        case Action::None:
        case Action::List:
            break;
        }
        PasswordFile::write(path, entries);
        if (action == Action::Add && firstUser)
        {
            Authorization all;
            all.user = user;
            all.nameSpace = AuthorizationFile::kEveryNamespace;
            all.read = all.write = true;
            AuthorizationFile::write(authPath, {all});
            printf("cimuser: %s may read and change every namespace (the first user); give "
                   "other users rights with cimauth\n",
                   user.c_str());
        }
        else if (action == Action::Remove)
        {
            size_t before = rights.size();
            rights.erase(std::remove_if(rights.begin(), rights.end(),
                                        [&](const Authorization& a) { return a.user == user; }),
                         rights.end());
            if (rights.size() != before)
                AuthorizationFile::write(authPath, rights);
        }
    }
    catch (const PasswordFileError& e)
    {
        return fail(e.what());
    }
    return 0;
}
