// MofCompiler.cpp - a run of the MOF compiler: reading the files and
// their includes, checking each declaration the parser (MofParser.h) hands
// over against the repository and the run's earlier declarations, and
// writing them all at the end.
#include <Pegasus/Compiler/MofCompiler.h>
#include <Pegasus/Compiler/MofParser.h>

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/XmlWriter.h>
#include <Pegasus/Repository/CIMRepository.h>
#include <Pegasus/Repository/Resolver.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

PEGASUS_NAMESPACE_BEGIN

namespace
{
using MofText::str;

// Includes nested deeper than this are taken for a loop.
constexpr size_t kMaxIncludeDepth = 32;

std::string where(const MofPosition& at)
{
    // Formats a position as "file:line:column", for example "a.mof:12:5". It is used to cite where
    // an earlier declaration stood when a duplicate is refused.
    return at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

// The repository keeps its objects as CIM-XML, which cannot carry every
// character (controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF): such text is refused at its place, before the run writes
// anything.
template<class T>
void checkStorable(const T& object, const MofPosition& at)
{
    try
    {
        // The text it produces is thrown away. Only the exception matters, and it is re-thrown as
        // a MofError at the declaration's own position, so the error names the MOF line rather
        // than the writer.
        XmlWriter::toXml(object);
    }
    catch (const Exception& e)
    {
        throw MofError(at, "cannot be stored: " + str(e.getMessage()));
    }
}

bool lessNoCase(const String& a, const String& b)
{
    // Maps ordered by this comparison treat "Foo" and "FOO" as the same key, so qualifier and
    // class names collide regardless of case.
    return String::compareNoCase(a, b) < 0;
}

using NoCase = bool (*)(const String&, const String&);

bool isFile(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts. Missing paths and
    // directories give false, which lets the include search go on to its next candidate.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A directory that holds something: a repository, or something else that
// opening it as one will report.
bool holdsEntries(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    // A path that cannot be opened as a directory (missing, or a plain file) counts as holding
    // nothing. Run then defers creating the repository to commit.
    if (dir == nullptr)
        return false;
    bool found = false;
    // Stops at the first entry other than "." and "..". An empty directory therefore counts as no
    // repository and is later opened with MODE_CREATE.
    while (struct dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // "a/b/c.mof" gives "a/b", "/c.mof" gives "/" (slash at 0 keeps the root), and "c.mof" gives
    // ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Releases the repository's write lock when a run ends.
class WriteLock
{
public:
    void hold(CIMRepository* repository)
    {
        repository->write_lock();
        // The pointer is stored only after write_lock returns, so if locking throws, the
        // destructor does not try to unlock.
        _repository = repository;
    }
    ~WriteLock()
    {
        if (_repository)
            _repository->write_unlock();
    }

private:
    // Does not own the repository; Run's _repository does. Because _lock is declared after
    // _repository in Run, it is destroyed first, so the lock is released while the repository
    // still exists.
    CIMRepository* _repository = nullptr;
};
}

//
// Run: the state of one compile() call
//

namespace
{
// Receives each declaration from the parser through the MofDeclarations overrides, checks it, and
// records an Action. commit then replays every Action in order. Nothing reaches the repository
// before commit.
class Run : public MofDeclarations
{
public:
    using Options = MofCompiler::Options;
    using Summary = MofCompiler::Summary;

    explicit Run(const Options& options) : _options(options)
    {
        // A repository that does not exist yet is made when there is
        // something to write, so a failed run leaves no trace.
        if (holdsEntries(options.repository))
        {
            // The lock is taken as soon as the repository is opened. It is held for the whole run,
            // so the checks below and the later writes see the same content.
            _repository.reset(new CIMRepository(String(options.repository.c_str())));
            _lock.hold(_repository.get());
        }
    }

    void compileFile(const std::string& path, const CIMNamespaceName& nameSpace,
                     const MofPosition* includedFrom);
    Summary commit();

    // The text of a file (or of input named `path`) as compileFile reads it.
    void compileText(const std::string& path, const std::string& text,
                     const CIMNamespaceName& nameSpace, const MofPosition& at);

    // Lookups: this run's declarations first, then the repository.
    CIMQualifierDecl findQualifier(const CIMNamespaceName& ns, const CIMName& name) override;
    CIMClass findClass(const CIMNamespaceName& ns, const CIMName& name) override;

    void addQualifier(const CIMNamespaceName& ns, const CIMQualifierDecl& decl,
                      const MofPosition& at) override;
    void addClass(const CIMNamespaceName& ns, const CIMClass& newClass,
                  const MofPosition& at) override;
    void addInstance(const CIMNamespaceName& ns, const CIMInstance& instance,
                     const std::string& alias, const MofPosition& at) override;
    CIMObjectPath aliasPath(const std::string& alias, const MofPosition& at) const override;

private:
    struct NameSpace
    {
        CIMNamespaceName name;
        // Cached when the namespace is first seen. Repository reads are skipped entirely for a
        // namespace the repository lacks.
        bool inRepository = false;
        std::map<String, CIMQualifierDecl, NoCase> qualifiers{lessNoCase};
        // Each class keeps the position of its definition, for the "already defined at" message.
        std::map<String, std::pair<CIMClass, MofPosition>, NoCase> classes{lessNoCase};
        // Paths already carry this namespace. They are compared one by one against each new
        // instance.
        std::vector<std::pair<CIMObjectPath, MofPosition>> instances;
    };

    struct Action
    {
        enum Kind
        {
            QUALIFIER,
            CLASS,
            INSTANCE
        };
        Kind kind;
        CIMNamespaceName nameSpace;
        // Chooses modify over create at commit. It is always false for qualifiers, which commit
        // writes with setQualifier either way.
        bool replace;
        CIMQualifierDecl qualifier;
        CIMClass cimClass;
        CIMInstance instance;
    };

    NameSpace& nameSpace(const CIMNamespaceName& name);
    bool repositoryHas(NameSpace& ns, const std::function<void()>& read);

    Options _options;
    std::unique_ptr<CIMRepository> _repository;
    WriteLock _lock;
    std::vector<std::unique_ptr<NameSpace>> _nameSpaces;
    std::vector<Action> _actions;
    // Aliases are shared by all namespaces and files of the run and compared case-sensitively. An
    // alias is visible only after the instance that defines it.
    std::map<std::string, std::pair<CIMObjectPath, MofPosition>> _aliases;
    // Canonical paths of the files currently being compiled, innermost last; used to detect
    // include loops.
    std::vector<std::string> _includeStack;
    Summary _summary;
};

Run::NameSpace& Run::nameSpace(const CIMNamespaceName& name)
{
    for (auto& ns : _nameSpaces)
    {
        if (ns->name.equal(name))
            return *ns;
    }
    // Each NameSpace lives on the heap, so references returned earlier stay valid when the vector
    // grows.
    _nameSpaces.emplace_back(new NameSpace);
    NameSpace& ns = *_nameSpaces.back();
    ns.name = name;
    // Without an opened repository every namespace counts as new.
    ns.inRepository = _repository && _repository->nameSpaceExists(name);
    return ns;
}

// Runs a repository read; false when the object is not there.
bool Run::repositoryHas(NameSpace& ns, const std::function<void()>& read)
{
    // Reads are skipped for a namespace the repository does not have.
    if (!ns.inRepository)
        return false;
    try
    {
        read();
        return true;
    }
    catch (const CIMException& e)
    {
        // Only these two codes mean "absent". Any other repository error propagates as a
        // CIMException and ends the run.
        if (e.getCode() == CIM_ERR_NOT_FOUND || e.getCode() == CIM_ERR_INVALID_CLASS)
            return false;
        throw;
    }
}

CIMQualifierDecl Run::findQualifier(const CIMNamespaceName& name,
                                                 const CIMName& qualifierName)
{
    NameSpace& ns = nameSpace(name);
    // The run's own declarations are consulted first, so a declaration later in the run sees one
    // made earlier, even if the repository holds a different one.
    auto it = ns.qualifiers.find(qualifierName.getString());
    if (it != ns.qualifiers.end())
        return it->second;
    // Stays uninitialized when neither the run nor the repository has the qualifier. Callers test
    // isUninitialized.
    CIMQualifierDecl decl;
    repositoryHas(ns, [&] { decl = _repository->getQualifier(name, qualifierName); });
    return decl;
}

CIMClass Run::findClass(const CIMNamespaceName& name, const CIMName& className)
{
    NameSpace& ns = nameSpace(name);
    auto it = ns.classes.find(className.getString());
    if (it != ns.classes.end())
        return it->second.first;
    CIMClass cimClass;
    repositoryHas(ns, [&] { cimClass = _repository->getClass(name, className, false, true, true); });
    return cimClass;
}

void Run::addQualifier(const CIMNamespaceName& name, const CIMQualifierDecl& decl,
                                    const MofPosition& at)
{
    NameSpace& ns = nameSpace(name);
    // The existing declaration may come from the repository or from earlier in this run. An
    // identical one is only counted. A different one is refused unless update is set, in which
    // case it replaces the earlier one.
    CIMQualifierDecl existing = findQualifier(name, decl.getName());
    if (!existing.isUninitialized())
    {
        if (existing.identical(decl))
        {
            _summary.unchanged++;
            return;
        }
        if (!_options.update)
        {
            throw MofError(at, "qualifier " + str(decl.getName()) + " is already declared in " +
                                   str(name) + " differently; --update replaces it");
        }
    }
    checkStorable<CIMConstQualifierDecl>(decl, at);
    // emplace keeps an existing entry, so the assignment through the returned iterator is what
    // makes the newer declaration win for later lookups.
    ns.qualifiers.emplace(decl.getName().getString(), decl).first->second = decl;
    _actions.push_back(Action{Action::QUALIFIER, name, false, decl, CIMClass(), CIMInstance()});
}

void Run::addClass(const CIMNamespaceName& name, const CIMClass& newClass,
                                const MofPosition& at)
{
    NameSpace& ns = nameSpace(name);
    const CIMName& className = newClass.getClassName();
    auto earlier = ns.classes.find(className.getString());
    // A class defined twice in one run is always refused, even with update, unlike a qualifier.
    if (earlier != ns.classes.end())
    {
        throw MofError(at, "class " + str(className) + " is already defined at " +
                               where(earlier->second.second));
    }
    CIMClass superClass;
    // An uninitialized superClass is passed on when the superclass is found neither in the run nor
    // in the repository; Resolver decides what that means.
    if (!newClass.getSuperClassName().isNull())
        superClass = findClass(name, newClass.getSuperClassName());
    CIMClass resolved;
    try
    {
        // The lookup lets Resolver see qualifiers declared earlier in this run, not only those in
        // the repository.
        resolved = Resolver::resolveClass(newClass, superClass, [&](const CIMName& q) {
            return findQualifier(name, q);
        });
    }
    catch (const CIMException& e)
    {
        throw MofError(at, str(e.getMessage()));
    }

    bool replace = false;
    CIMClass existing;
    if (repositoryHas(ns, [&] { existing = _repository->getClass(name, className, false, true, true); }))
    {
        if (existing.identical(resolved))
        {
            // An identical class still enters the run's map, so later subclasses and instances in
            // the run find it there without a repository read.
            ns.classes.emplace(className.getString(), std::make_pair(resolved, at));
            _summary.unchanged++;
            return;
        }
        if (!_options.update)
        {
            throw MofError(at, "class " + str(className) + " already exists in " + str(name) +
                                   " with another definition; --update replaces it");
        }
        // Replacement is allowed only for a class with no subclasses and no instances in the
        // repository; otherwise those would rest on the old definition.
        if (_repository->enumerateClassNames(name, className).size() > 0 ||
            _repository->enumerateInstanceNamesForClass(name, className).size() > 0)
        {
            throw MofError(at, "class " + str(className) +
                                   " cannot be replaced: it has subclasses or instances");
        }
        replace = true;
    }
    checkStorable<CIMConstClass>(resolved, at);
    ns.classes.emplace(className.getString(), std::make_pair(resolved, at));
    // The map above holds the resolved class, while the Action keeps newClass as the MOF gave it;
    // that is what commit writes.
    _actions.push_back(Action{Action::CLASS, name, replace, CIMQualifierDecl(), newClass,
                              CIMInstance()});
}

void Run::addInstance(const CIMNamespaceName& name, const CIMInstance& instance,
                                   const std::string& alias, const MofPosition& at)
{
    NameSpace& ns = nameSpace(name);
    // An uninitialized class is passed on when the class is found nowhere; Resolver reports that.
    CIMClass cimClass = findClass(name, instance.getClassName());
    CIMInstance resolved;
    try
    {
        resolved = Resolver::resolveInstance(cimClass, instance);
    }
    catch (const CIMException& e)
    {
        throw MofError(at, str(e.getMessage()));
    }
    CIMObjectPath path = resolved.getPath();
    // Setting the namespace makes the path comparable with earlier instances of this namespace and
    // usable for the repository lookup.
    path.setNameSpace(name);
    for (const auto& earlier : ns.instances)
    {
        if (earlier.first == path)
        {
            throw MofError(at, "instance " + str(path.toString()) + " is already declared at " +
                                   where(earlier.second));
        }
    }
    // exists becomes the Action's replace flag, so commit modifies the instance rather than
    // creating it.
    bool exists = repositoryHas(ns, [&] { _repository->getInstance(name, path); });
    if (exists && !_options.update)
    {
        throw MofError(at, "instance " + str(path.toString()) +
                               " already exists; --update replaces it");
    }
    checkStorable<CIMConstInstance>(resolved, at);
    ns.instances.emplace_back(path, at);
    if (!alias.empty())
    {
        // emplace leaves the first entry in place, so the message cites where the alias was first
        // used.
        auto inserted = _aliases.emplace(alias, std::make_pair(path, at));
        if (!inserted.second)
        {
            throw MofError(at, "alias $" + alias + " is already used at " +
                                   where(inserted.first->second.second));
        }
    }
    _actions.push_back(Action{Action::INSTANCE, name, exists, CIMQualifierDecl(), CIMClass(),
                              resolved});
}

CIMObjectPath Run::aliasPath(const std::string& alias, const MofPosition& at) const
{
    auto it = _aliases.find(alias);
    // Only instances added earlier are in the map, so a forward reference to an alias fails here.
    if (it == _aliases.end())
        throw MofError(at, "alias $" + alias + " is not defined before this point");
    return it->second.first;
}

MofCompiler::Summary Run::commit()
{
    // With nothing to write, no repository is created. A run whose declarations were all
    // unchanged, or that wrote nothing, leaves a missing directory missing.
    if (_actions.empty())
        return _summary;
    if (!_repository)
    {
        // The first point where a repository can be created. The lock is taken before anything is
        // written.
        _repository.reset(
            new CIMRepository(String(_options.repository.c_str()), CIMRepository::MODE_CREATE));
        _lock.hold(_repository.get());
    }
    // Actions are replayed in declaration order. Qualifiers and superclasses therefore reach the
    // repository before the classes and instances that rely on them.
    for (const Action& action : _actions)
    {
        if (!_repository->nameSpaceExists(action.nameSpace))
            _repository->createNameSpace(action.nameSpace);
        switch (action.kind)
        {
        case Action::QUALIFIER:
            _repository->setQualifier(action.nameSpace, action.qualifier);
            _summary.qualifiers++;
            break;
        case Action::CLASS:
            if (action.replace)
                _repository->modifyClass(action.nameSpace, action.cimClass);
            else
                _repository->createClass(action.nameSpace, action.cimClass);
            _summary.classes++;
            break;
        case Action::INSTANCE:
            if (action.replace)
            {
                // Replaced whole: every property, qualifiers included.
                Array<CIMName> all;
                // Names come from the resolved instance, so the list covers each property it
                // carries.
                for (Uint32 i = 0; i < action.instance.getPropertyCount(); i++)
                    all.append(action.instance.getProperty(i).getName());
                _repository->modifyInstance(action.nameSpace, action.instance, true,
                                            CIMPropertyList(all));
            }
            else
                _repository->createInstance(action.nameSpace, action.instance);
            _summary.instances++;
            break;
        }
    }
    return _summary;
}

void Run::compileFile(const std::string& path, const CIMNamespaceName& nameSpace,
                      const MofPosition* includedFrom)
{
    MofPosition fileAt{path, 0, 0};
    const MofPosition& at = includedFrom ? *includedFrom : fileAt;
    // An included file's trouble is told at the #pragma include.
    std::string what = includedFrom ? "cannot read " + path : std::string("cannot read the file");
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw MofError(at, what + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw MofError(at, what + ": not a regular file");
    // Binary mode passes the bytes to the lexer unchanged, so its BOM and UTF-8 checks see the
    // real content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // Reports a read that failed after the file was opened.
    if (!in)
        throw MofError(at, what);
    compileText(path, content.str(), nameSpace, at);
}

void Run::compileText(const std::string& path, const std::string& text,
                      const CIMNamespaceName& nameSpace, const MofPosition& at)
{
    char resolved[PATH_MAX];
    // The canonical path makes the same file reached through other relative paths or links count
    // as one. When realpath fails, as for text named by compileText with no such file, the name is
    // used as given.
    std::string identity = ::realpath(path.c_str(), resolved) ? resolved : path;
    for (const std::string& open : _includeStack)
    {
        if (open == identity)
            throw MofError(at, path + " includes itself");
    }
    // A chain of 32 open files stops here. Chains that never repeat a file are stopped too.
    if (_includeStack.size() >= kMaxIncludeDepth)
        throw MofError(at, "includes are nested too deeply");
    // Not popped when parsing throws; the run ends then anyway.
    _includeStack.push_back(identity);

    auto include = [this, &path](const std::string& name, const CIMNamespaceName& ns,
                                 const MofPosition& pragmaAt) {
        std::vector<std::string> candidates;
        // Names starting with "/" are used as given. Other names are tried beside the including
        // file first, then in each include directory in order. For example, path "mof/a.mof", name
        // "b.mof" and includeDirs {"/opt/x"} give "mof/b.mof", then "/opt/x/b.mof".
        if (!name.empty() && name[0] == '/')
            candidates.push_back(name);
        else
        {
            candidates.push_back(directoryOf(path) + "/" + name);
            for (const std::string& dir : _options.includeDirs)
                candidates.push_back(dir + "/" + name);
        }
        for (const std::string& candidate : candidates)
        {
            if (isFile(candidate))
            {
                compileFile(candidate, ns, &pragmaAt);
                return;
            }
        }
        std::string searched;
        for (const std::string& candidate : candidates)
            searched += (searched.empty() ? "" : ", ") + candidate;
        throw MofError(pragmaAt, "cannot find the included file \"" + name + "\" (looked for " +
                                     searched + ")");
    };
    parseMof(*this, path, text, nameSpace, include);
    _includeStack.pop_back();
}

}

MofCompiler::MofCompiler(const Options& options) : _options(options) {}

MofCompiler::~MofCompiler() = default;

MofCompiler::Summary MofCompiler::compile(const std::vector<std::string>& files)
{
    // A fresh Run per call: its lock is released when it is destroyed, including when a MofError
    // escapes.
    Run run(_options);
    for (const std::string& file : files)
        run.compileFile(file, _options.nameSpace, nullptr);
    return run.commit();
}

MofCompiler::Summary MofCompiler::compileText(const std::string& name, const std::string& text)
{
    Run run(_options);
    run.compileText(name, text, _options.nameSpace, MofPosition{name, 0, 0});
    return run.commit();
}

PEGASUS_NAMESPACE_END
