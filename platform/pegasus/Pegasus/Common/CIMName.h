// CIMName.h - names of classes, properties, qualifiers, methods and
// parameters (CIMName), and namespace names (CIMNamespaceName).
//
// Both are validated on construction and compare ignoring the case of
// ASCII letters. A default-constructed name is null.
#ifndef Pegasus_CIMName_h
#define Pegasus_CIMName_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

class CIMName
{
public:
    CIMName();
    // Throw InvalidNameException unless legal(name).
    CIMName(const String& name);
    CIMName(const char* name);

    CIMName& operator=(const String& name);
    CIMName& operator=(const char* name);

    const String& getString() const;
    Boolean isNull() const;
    void clear();
    // Case-insensitive.
    Boolean equal(const CIMName& name) const;

    // A letter, '_' or a character from U+0080 on, followed by any number
    // of those or digits.
    static Boolean legal(const String& name);

private:
    String _name;
};

Boolean operator==(const CIMName& name1, const CIMName& name2);
Boolean operator==(const CIMName& name1, const char* name2);
Boolean operator==(const char* name1, const CIMName& name2);
Boolean operator!=(const CIMName& name1, const CIMName& name2);
Boolean operator!=(const CIMName& name1, const char* name2);
Boolean operator!=(const char* name1, const CIMName& name2);

class CIMNamespaceName
{
public:
    CIMNamespaceName();
    // Legal CIM names joined by '/', e.g. "root/cimv2"; one leading '/' is
    // dropped. Throw InvalidNamespaceNameException otherwise.
    CIMNamespaceName(const String& name);
    CIMNamespaceName(const char* name);

    CIMNamespaceName& operator=(const String& name);
    CIMNamespaceName& operator=(const char* name);

    const String& getString() const;
    Boolean isNull() const;
    void clear();
    // Case-insensitive.
    Boolean equal(const CIMNamespaceName& name) const;

    static Boolean legal(const String& name);

private:
    String _name;
};

Boolean operator==(const CIMNamespaceName& name1, const CIMNamespaceName& name2);
Boolean operator==(const CIMNamespaceName& name1, const char* name2);
Boolean operator==(const char* name1, const CIMNamespaceName& name2);
Boolean operator!=(const CIMNamespaceName& name1, const CIMNamespaceName& name2);
Boolean operator!=(const CIMNamespaceName& name1, const char* name2);
Boolean operator!=(const char* name1, const CIMNamespaceName& name2);

PEGASUS_NAMESPACE_END

#endif
