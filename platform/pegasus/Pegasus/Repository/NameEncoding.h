// NameEncoding.h - the file and directory names the repository derives
// from namespace names, class and qualifier names and instance keys
// (internal to pegrepository).
//
// No name is ever used raw. Letters, digits and '_' stay as they are (so a
// person can find CIM_ManagedElement.xml), '/' of a namespace becomes '#',
// and every other byte of the UTF-8 text becomes %XX. An encoded name
// therefore holds no '/', no NUL and never starts with '.', so it cannot
// leave its directory or be taken for a temporary file. Names that would
// encode too long are refused; instance keys, which may legitimately be
// long, are cut and completed with a hash of the whole key text instead.
#ifndef Pegasus_Repository_NameEncoding_h
#define Pegasus_Repository_NameEncoding_h

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/Config.h>

#include <string>

PEGASUS_NAMESPACE_BEGIN

namespace NameEncoding
{
// Longest encoded class, qualifier or namespace name; two class names and
// ".xml" still fit in one file name.
constexpr size_t kMaxEncodedName = 120;

// The directory name of a namespace ("root#cimv2") and back. decode
// returns false for a text that encodeNameSpace cannot have produced.
std::string encodeNameSpace(const CIMNamespaceName& nameSpace);
bool decodeNameSpace(const std::string& encoded, CIMNamespaceName& nameSpace);

// The encoded form of a class or qualifier name, and back.
std::string encodeName(const CIMName& name);
bool decodeName(const std::string& encoded, CIMName& name);

// A class file: "Class.xml", or "Class.SuperClass.xml" for a subclass.
std::string classFileName(const CIMName& className, const CIMName& superClassName);
bool parseClassFileName(const std::string& fileName, CIMName& className,
                        CIMName& superClassName);

// A qualifier declaration file: "Name.xml".
std::string qualifierFileName(const CIMName& qualifierName);
bool parseQualifierFileName(const std::string& fileName, CIMName& qualifierName);

// The key bindings of path with the types of cimClass's key properties,
// so that equal keys have equal texts however the caller spelled them
// (0x10 and 16, TRUE and true, a date-time in any valid form). Throws
// CIMException(CIM_ERR_INVALID_PARAMETER) when the path lacks a key of the
// class, names a property that is not one of its keys, or holds a value
// that does not fit the key's type.
Array<CIMKeyBinding> normalizeKeyBindings(const CIMConstClass& cimClass,
                                          const CIMObjectPath& path);

// The file name of an instance with these (normalized) key bindings:
// "name=value,name=value.xml" with the key names in lower case and sorted,
// "@.xml" for a class without keys.
std::string instanceFileName(const Array<CIMKeyBinding>& keyBindings);

// Whether a line of an instance index can name an instance file.
bool isInstanceFileName(const std::string& fileName);
}

PEGASUS_NAMESPACE_END

#endif
