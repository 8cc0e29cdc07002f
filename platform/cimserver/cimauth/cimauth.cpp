// cimauth.cpp - manages who may read and who may change what in each
// namespace of the CIM server: the rights of HOME/cimserver.auth
// (AuthorizationFile.h), in OpenPegasus's command form.
//
//   cimauth -a -u NAME -n NAMESPACE [-R] [-W]   give rights (read without -R/-W)
//   cimauth -m -u NAME -n NAMESPACE [-R] [-W]   change them
//   cimauth -r -u NAME [-n NAMESPACE]           take them away (all without -n)
//   cimauth -l                                  list them
//
// The user must be one of cimuser's; the namespace "*" stands for every
// namespace, and any other must exist in the repository when there is one.
// The server sees a change at its next request.
#include "AuthorizationFile.h"
#include "PasswordFile.h"
#include "ServerOptions.h"
#include "ToolSupport.h"
#include "Utf8.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace cimserver;

namespace
{
const char kUsage[] =
    "Usage: cimauth -a -u NAME -n NAMESPACE [-R] [-W]   give NAME rights in NAMESPACE\n"
    "       cimauth -m -u NAME -n NAMESPACE [-R] [-W]   change NAME's rights there\n"
    "       cimauth -r -u NAME [-n NAMESPACE]           take NAME's rights away (in\n"
    "                                                   every namespace without -n)\n"
    "       cimauth -l                                  list every user's rights\n"
    "Rights: -R read (classes, instances, qualifiers, methods that change nothing),\n"
    "        -W write (create, modify and delete instances, every other method);\n"
    "        read only when neither is given. NAMESPACE \"*\" stands for every\n"
    "        namespace; a user's own line for a namespace counts before its \"*\".\n"
    "Options:\n"
    "       --home=DIR   the server's home (default $PEGASUS_HOME, else\n"
    "                    /usr/local/share/pegasus)\n"
    "       -h, --help   show this help\n"
    "The CIM server applies a change at its next request.\n";

int fail(const std::string& message)
{
    return toolFailure("cimauth", message);
}

using Action = ToolAction;

// Why the namespace cannot be given rights in: it is not in the
// repository. Empty when it is, when it is "*", or when there is no
// repository yet to ask.
std::string missingNamespace(const std::string& home, const std::string& nameSpace)
{
    std::string repository = home + "/repository";
    if (nameSpace == AuthorizationFile::kEveryNamespace || access(repository.c_str(), F_OK) != 0)
        return std::string();
    try
    {
        Pegasus::CIMRepository open(pegString(repository));
        if (open.nameSpaceExists(Pegasus::CIMNamespaceName(pegString(nameSpace))))
            return std::string();
        return "there is no namespace " + nameSpace + " in " + repository;
    }
    catch (const Pegasus::Exception& e)
    {
        return "cannot check the namespace " + nameSpace + ": " + utf8(e.getMessage());
    }
}
}  // namespace

int main(int argc, char* argv[])
{
    Action action = Action::None;
    std::string user;
    std::string nameSpace;
    std::string home;
    bool read = false;
    bool write = false;
    auto own = [&](int option) {
        switch (option)
        {
        case 'u':
            user = optarg;
            break;
        case 'n':
            nameSpace = optarg;
            break;
        case 'R':
            read = true;
            break;
        case 'W':
            write = true;
            break;
        default:
            return kToolOptionUnknown;
        }
        return kToolOptionTaken;
    };
    int options =
        readToolOptions("cimauth", kUsage, argc, argv, ":amrlu:n:RWh", action, home, own);
    if (options != kToolOptionTaken)
        return options;
    if (action == Action::List)
    {
        if (!user.empty() || !nameSpace.empty() || read || write)
            return fail("-l takes no other option");
    }
    else
    {
        if (!PasswordFile::validUserName(user))
            return fail("a user name (-u) of 1 to 64 letters, digits, '.', '_' and '-' is needed");
        if ((action != Action::Remove || !nameSpace.empty()) &&
            !AuthorizationFile::validNamespace(nameSpace))
            return fail("a namespace (-n) such as root/cimv2, or \"*\" for every namespace, "
                        "is needed");
        if (action == Action::Remove && (read || write))
            return fail("-r takes away every right; -R and -W go with -a and -m");
    }
    if (!read && !write)
        read = true;

    std::string resolvedHome = resolvePegasusHome(home);
    std::string path = AuthorizationFile::pathIn(resolvedHome);
    std::string passwords = PasswordFile::pathIn(resolvedHome);
    try
    {
        if (action == Action::List)
        {
            for (const Authorization& a : AuthorizationFile::readIfExists(path))
                printf("%s, %s, \"%s\"\n", a.user.c_str(), a.nameSpace.c_str(),
                       AuthorizationFile::rightsText(a.read, a.write).c_str());
            return 0;
        }
        if (action != Action::Remove)
        {
            std::string missing = missingNamespace(resolvedHome, nameSpace);
            if (!missing.empty())
                return fail(missing);
        }
        std::string problem;
        AuthorizationFile::update(path, [&](std::vector<Authorization>& entries) {
            auto matches = [&](const Authorization& a) {
                return a.user == user && (nameSpace.empty() ||
                                          AuthorizationFile::sameNamespace(a.nameSpace, nameSpace));
            };
            auto found = std::find_if(entries.begin(), entries.end(), matches);
            if (action == Action::Add)
            {
                std::vector<PasswordEntry> users = PasswordFile::readIfExists(passwords);
                if (std::none_of(users.begin(), users.end(),
                                 [&](const PasswordEntry& e) { return e.user == user; }))
                    problem = "there is no user " + user + " (add one with cimuser -a -u " +
                              user + ")";
                else if (found != entries.end())
                    problem = user + " has rights in " + nameSpace +
                              " already (use -m to change them)";
                else
                    entries.push_back(Authorization{user, nameSpace, read, write});
            }
            else if (action == Action::Modify)
            {
                if (found == entries.end())
                    problem = user + " has no rights in " + nameSpace + " (use -a to give some)";
                else
                {
                    found->read = read;
                    found->write = write;
                }
            }
            else if (found == entries.end())
                problem = user + " has no rights" +
                          (nameSpace.empty() ? std::string() : " in " + nameSpace);
            else
                entries.erase(std::remove_if(entries.begin(), entries.end(), matches),
                              entries.end());
            return problem.empty();
        });
        if (!problem.empty())
            return fail(problem);
    }
    catch (const PasswordFileError& e)
    {
        return fail(e.what());
    }
    return 0;
}
