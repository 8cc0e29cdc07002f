// CIMName.cpp - names, namespace names, type names, flavors and scopes.
#include <Pegasus/Common/CIMFlavor.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/CIMScope.h>
#include <Pegasus/Common/CIMType.h>
#include <Pegasus/Common/Exception.h>

#include <cstring>
#include <iterator>

PEGASUS_NAMESPACE_BEGIN

namespace
{
bool isNameStart(Uint16 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0x80 && c <= 0xFFEF);
}

bool isNameChar(Uint16 c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Whether s[begin, end) is a legal name.
bool legalName(const String& s, Uint32 begin, Uint32 end)
{
    if (begin >= end || !isNameStart(s[begin]))
        return false;
    for (Uint32 i = begin + 1; i < end; i++)
    {
        if (!isNameChar(s[i]))
            return false;
    }
    return true;
}

// The namespace name without its one optional leading '/'.
String stripLeadingSlash(const String& name)
{
    return (name.size() > 0 && name[0] == '/') ? name.subString(1) : name;
}
}

//
// CIMName
//

CIMName::CIMName() = default;

CIMName::CIMName(const String& name) : _name(name)
{
    if (!legal(name))
        throw InvalidNameException(name);
}

CIMName::CIMName(const char* name) : CIMName(String(name))
{
}

CIMName& CIMName::operator=(const String& name)
{
    *this = CIMName(name);
    return *this;
}

CIMName& CIMName::operator=(const char* name)
{
    *this = CIMName(name);
    return *this;
}

const String& CIMName::getString() const
{
    return _name;
}

Boolean CIMName::isNull() const
{
    return _name.size() == 0;
}

void CIMName::clear()
{
    _name.clear();
}

Boolean CIMName::equal(const CIMName& name) const
{
    return String::equalNoCase(_name, name._name);
}

Boolean CIMName::legal(const String& name)
{
    return legalName(name, 0, name.size());
}

Boolean operator==(const CIMName& name1, const CIMName& name2)
{
    return name1.equal(name2);
}

Boolean operator==(const CIMName& name1, const char* name2)
{
    return String::equalNoCase(name1.getString(), String(name2));
}

Boolean operator==(const char* name1, const CIMName& name2)
{
    return name2 == name1;
}

Boolean operator!=(const CIMName& name1, const CIMName& name2)
{
    return !(name1 == name2);
}

Boolean operator!=(const CIMName& name1, const char* name2)
{
    return !(name1 == name2);
}

Boolean operator!=(const char* name1, const CIMName& name2)
{
    return !(name2 == name1);
}

//
// CIMNamespaceName
//

CIMNamespaceName::CIMNamespaceName() = default;

CIMNamespaceName::CIMNamespaceName(const String& name) : _name(stripLeadingSlash(name))
{
    if (!legal(name))
        throw InvalidNamespaceNameException(name);
}

CIMNamespaceName::CIMNamespaceName(const char* name) : CIMNamespaceName(String(name))
{
}

CIMNamespaceName& CIMNamespaceName::operator=(const String& name)
{
    *this = CIMNamespaceName(name);
    return *this;
}

CIMNamespaceName& CIMNamespaceName::operator=(const char* name)
{
    *this = CIMNamespaceName(name);
    return *this;
}

const String& CIMNamespaceName::getString() const
{
    return _name;
}

Boolean CIMNamespaceName::isNull() const
{
    return _name.size() == 0;
}

void CIMNamespaceName::clear()
{
    _name.clear();
}

Boolean CIMNamespaceName::equal(const CIMNamespaceName& name) const
{
    return String::equalNoCase(_name, name._name);
}

Boolean CIMNamespaceName::legal(const String& name)
{
    String s = stripLeadingSlash(name);
    Uint32 begin = 0;
    for (;;)
    {
        Uint32 slash = s.find(begin, Char16('/'));
        Uint32 end = slash == PEG_NOT_FOUND ? s.size() : slash;
        if (!legalName(s, begin, end))
            return false;
        if (slash == PEG_NOT_FOUND)
            return true;
        begin = slash + 1;
    }
}

Boolean operator==(const CIMNamespaceName& name1, const CIMNamespaceName& name2)
{
    return name1.equal(name2);
}

Boolean operator==(const CIMNamespaceName& name1, const char* name2)
{
    return String::equalNoCase(name1.getString(), stripLeadingSlash(String(name2)));
}

Boolean operator==(const char* name1, const CIMNamespaceName& name2)
{
    return name2 == name1;
}

Boolean operator!=(const CIMNamespaceName& name1, const CIMNamespaceName& name2)
{
    return !(name1 == name2);
}

Boolean operator!=(const CIMNamespaceName& name1, const char* name2)
{
    return !(name1 == name2);
}

Boolean operator!=(const char* name1, const CIMNamespaceName& name2)
{
    return !(name2 == name1);
}

//
// CIMType
//

namespace
{
// Indexed by CIMType.
constexpr const char* kTypeNames[] = {
    "boolean", "uint8",  "sint8",  "uint16", "sint16",   "uint32",  "sint32",   "uint64",
    "sint64",  "real32", "real64", "char16", "string", "datetime", "reference"};
static_assert(std::size(kTypeNames) == CIMTYPE_REFERENCE + 1, "one name per CIMType");
}

const char* cimTypeToString(const CIMType type)
{
    size_t i = size_t(type);
    return i < std::size(kTypeNames) ? kTypeNames[i] : "unknown";
}

Boolean cimTypeFromString(const char* name, CIMType& type)
{
    for (size_t i = 0; name && i < std::size(kTypeNames); i++)
    {
        if (std::strcmp(name, kTypeNames[i]) == 0)
        {
            type = CIMType(i);
            return true;
        }
    }
    return false;
}

//
// CIMFlavor and CIMScope
//

const CIMFlavor CIMFlavor::NONE(0);
const CIMFlavor CIMFlavor::OVERRIDABLE(1);
const CIMFlavor CIMFlavor::ENABLEOVERRIDE(1);
const CIMFlavor CIMFlavor::TOSUBCLASS(2);
const CIMFlavor CIMFlavor::TOINSTANCE(4);
const CIMFlavor CIMFlavor::TRANSLATABLE(8);
const CIMFlavor CIMFlavor::DISABLEOVERRIDE(16);
const CIMFlavor CIMFlavor::RESTRICTED(32);
const CIMFlavor CIMFlavor::DEFAULTS(1 | 2);

namespace
{
struct FlagName
{
    Uint32 bit;
    const char* name;
};

constexpr FlagName kFlavorNames[] = {{1, "ENABLEOVERRIDE"}, {16, "DISABLEOVERRIDE"},
                                     {2, "TOSUBCLASS"},     {32, "RESTRICTED"},
                                     {4, "TOINSTANCE"},     {8, "TRANSLATABLE"}};

constexpr FlagName kScopeNames[] = {{1, "CLASS"},     {2, "ASSOCIATION"}, {4, "INDICATION"},
                                    {8, "PROPERTY"},  {16, "REFERENCE"},  {32, "METHOD"},
                                    {64, "PARAMETER"}};

template<size_t N>
String flagsToString(Uint32 flags, const FlagName (&names)[N])
{
    String out;
    for (const FlagName& f : names)
    {
        if (flags & f.bit)
        {
            if (out.size() > 0)
                out.append(" ");
            out.append(f.name);
        }
    }
    return out;
}
}

Boolean CIMFlavor::hasFlavor(const CIMFlavor& flavor) const
{
    return (cimFlavor & flavor.cimFlavor) == flavor.cimFlavor;
}

String CIMFlavor::toString() const
{
    return flagsToString(cimFlavor, kFlavorNames);
}

const CIMScope CIMScope::NONE(0);
const CIMScope CIMScope::CLASS(1);
const CIMScope CIMScope::ASSOCIATION(2);
const CIMScope CIMScope::INDICATION(4);
const CIMScope CIMScope::PROPERTY(8);
const CIMScope CIMScope::REFERENCE(16);
const CIMScope CIMScope::METHOD(32);
const CIMScope CIMScope::PARAMETER(64);
const CIMScope CIMScope::ANY(127);

Boolean CIMScope::hasScope(const CIMScope& scope) const
{
    return (cimScope & scope.cimScope) == scope.cimScope;
}

String CIMScope::toString() const
{
    return cimScope == ANY.cimScope ? String("ANY") : flagsToString(cimScope, kScopeNames);
}

PEGASUS_NAMESPACE_END
