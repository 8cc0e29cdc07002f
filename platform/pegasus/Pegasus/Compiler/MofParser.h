// MofParser.h - the MOF compiler's parser of one file's text (the grammar
// is in MofParser.cpp). It builds each declaration and hands it to the run
// that compiles it (MofDeclarations), which looks up what the declaration
// refers to, checks it and writes it; an error in the text is a MofError
// naming its place.
#ifndef Pegasus_Compiler_MofParser_h
#define Pegasus_Compiler_MofParser_h

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/CIMQualifierDecl.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>
#include <Pegasus/Compiler/MofLexer.h>

#include <functional>
#include <string>

PEGASUS_NAMESPACE_BEGIN

// What the parser asks of, and hands to, the run that compiles a file.
class MofDeclarations
{
public:
    virtual ~MofDeclarations() = default;

    // Lookups: the run's declarations first, then the repository.
    virtual CIMQualifierDecl findQualifier(const CIMNamespaceName& ns, const CIMName& name) = 0;
    virtual CIMClass findClass(const CIMNamespaceName& ns, const CIMName& name) = 0;

    virtual void addQualifier(const CIMNamespaceName& ns, const CIMQualifierDecl& decl,
                              const MofPosition& at) = 0;
    virtual void addClass(const CIMNamespaceName& ns, const CIMClass& newClass,
                          const MofPosition& at) = 0;
    virtual void addInstance(const CIMNamespaceName& ns, const CIMInstance& instance,
                             const std::string& alias, const MofPosition& at) = 0;
    virtual CIMObjectPath aliasPath(const std::string& alias, const MofPosition& at) const = 0;
};

// A #pragma include: the file's name as written, the namespace in force
// and the place of the pragma.
using MofInclude = std::function<void(const std::string& name, const CIMNamespaceName& nameSpace,
                                      const MofPosition& at)>;

// Parses `text`, the content of `path`, with `nameSpace` in force at its
// start.
void parseMof(MofDeclarations& run, const std::string& path, const std::string& text,
              const CIMNamespaceName& nameSpace, const MofInclude& include);

// Texts of the object model as std::string, for messages.
namespace MofText
{
inline std::string str(const String& text)
{
    return std::string(static_cast<const char*>(text.getCString()));
}

inline std::string str(const CIMName& name)
{
    return str(name.getString());
}

inline std::string str(const CIMNamespaceName& name)
{
    return str(name.getString());
}
}  // namespace MofText

PEGASUS_NAMESPACE_END

#endif
