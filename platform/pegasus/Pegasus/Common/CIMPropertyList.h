// CIMPropertyList.h - the property list of a request: null (all
// properties) or a list of names (possibly empty: no properties).
#ifndef Pegasus_CIMPropertyList_h
#define Pegasus_CIMPropertyList_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMName.h>
#include <Pegasus/Common/Config.h>

PEGASUS_NAMESPACE_BEGIN

class CIMPropertyList
{
public:
    // The null list.
    CIMPropertyList();
    // A list of exactly these names (empty: none). Throws
    // UninitializedObjectException for a null name.
    CIMPropertyList(const Array<CIMName>& propertyNames);

    void set(const Array<CIMName>& propertyNames);
    // Back to the null list.
    void clear();
    Boolean isNull() const;
    // 0 for the null list.
    Uint32 size() const;
    const CIMName& operator[](Uint32 index) const;
    Array<CIMName> getPropertyNameArray() const;
    // Whether name is in the list (ignoring case); false for the null list.
    Boolean contains(const CIMName& name) const;

private:
    Boolean _isNull;
    Array<CIMName> _names;
};

PEGASUS_NAMESPACE_END

#endif
