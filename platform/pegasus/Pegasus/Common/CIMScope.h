// CIMScope.h - the elements a qualifier may be applied to (a set of flags).
#ifndef Pegasus_CIMScope_h
#define Pegasus_CIMScope_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

class CIMScope
{
public:
    static const CIMScope NONE;
    static const CIMScope CLASS;
    static const CIMScope ASSOCIATION;
    static const CIMScope INDICATION;
    static const CIMScope PROPERTY;
    static const CIMScope REFERENCE;
    static const CIMScope METHOD;
    static const CIMScope PARAMETER;
    static const CIMScope ANY;

    constexpr CIMScope() : cimScope(0) {}

    void addScope(const CIMScope& scope) { cimScope |= scope.cimScope; }
    void removeScope(const CIMScope& scope) { cimScope &= ~scope.cimScope; }
    // True when every flag of scope is set.
    Boolean hasScope(const CIMScope& scope) const;
    Boolean equal(const CIMScope& scope) const { return cimScope == scope.cimScope; }
    CIMScope operator+(const CIMScope& scope) const { return CIMScope(cimScope | scope.cimScope); }
    // The set flags in MOF spelling, e.g. "CLASS PROPERTY"; "ANY" for all.
    String toString() const;

private:
    constexpr explicit CIMScope(Uint32 scope) : cimScope(scope) {}

    Uint32 cimScope;
};

PEGASUS_NAMESPACE_END

#endif
