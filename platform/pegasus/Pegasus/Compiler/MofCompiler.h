// MofCompiler.h - compiles MOF files (DMTF DSP0004) into a repository:
// qualifier declarations, classes (properties, arrays, references, default
// values, methods and parameters, qualifiers with flavors) and instances,
// with #pragma namespace and #pragma include.
//
// A run is all or nothing. Every file is read, parsed and checked against
// the repository's content and the declarations before it in the run,
// holding the repository's write lock; only when all of them are correct
// is anything written. The first error stops the run with a MofError that
// names the file, line and column.
#ifndef Pegasus_Compiler_MofCompiler_h
#define Pegasus_Compiler_MofCompiler_h

#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>
#include <Pegasus/Compiler/MofLexer.h>

#include <memory>
#include <string>
#include <vector>

PEGASUS_NAMESPACE_BEGIN

class MofCompiler
{
public:
    struct Options
    {
        // The repository directory; created when it does not exist.
        std::string repository;
        // Where declarations go until a #pragma namespace says otherwise.
        // Namespaces are created as they are needed.
        CIMNamespaceName nameSpace = CIMNamespaceName("root/cimv2");
        // Searched for #pragma include files after the including file's
        // own directory.
        std::vector<std::string> includeDirs;
        // Replace existing classes, qualifier declarations and instances
        // that differ from the MOF, instead of refusing them.
        bool update = false;
    };

    // What a successful run wrote.
    struct Summary
    {
        Uint32 qualifiers = 0;
        Uint32 classes = 0;
        Uint32 instances = 0;
        Uint32 unchanged = 0;  // declarations equal to what the repository held
    };

    explicit MofCompiler(const Options& options);
    ~MofCompiler();

    // Compiles the files in order. Throws MofError for an error in the MOF
    // (nothing is written then), and CIMException when the repository
    // cannot be opened or written.
    Summary compile(const std::vector<std::string>& files);
    // Compiles `text` as the content of a file named `name` (its
    // #pragma include files are looked for beside that name), the same way.
    Summary compileText(const std::string& name, const std::string& text);

private:
    Options _options;
};

PEGASUS_NAMESPACE_END

#endif
