// CIMFlavor.h - the flavors of a qualifier (a set of flags).
#ifndef Pegasus_CIMFlavor_h
#define Pegasus_CIMFlavor_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

PEGASUS_NAMESPACE_BEGIN

class CIMFlavor
{
public:
    static const CIMFlavor NONE;
    static const CIMFlavor OVERRIDABLE;
    static const CIMFlavor ENABLEOVERRIDE;   // same as OVERRIDABLE
    static const CIMFlavor TOSUBCLASS;
    static const CIMFlavor TOINSTANCE;
    static const CIMFlavor TRANSLATABLE;
    static const CIMFlavor DISABLEOVERRIDE;
    static const CIMFlavor RESTRICTED;
    static const CIMFlavor DEFAULTS;         // OVERRIDABLE + TOSUBCLASS

    constexpr CIMFlavor() : cimFlavor(0) {}

    void addFlavor(const CIMFlavor& flavor) { cimFlavor |= flavor.cimFlavor; }
    void removeFlavor(const CIMFlavor& flavor) { cimFlavor &= ~flavor.cimFlavor; }
    // True when every flag of flavor is set.
    Boolean hasFlavor(const CIMFlavor& flavor) const;
    Boolean equal(const CIMFlavor& flavor) const { return cimFlavor == flavor.cimFlavor; }
    CIMFlavor operator+(const CIMFlavor& flavor) const { return CIMFlavor(cimFlavor | flavor.cimFlavor); }
    // The set flags in MOF spelling, e.g. "ENABLEOVERRIDE TOSUBCLASS".
    String toString() const;

private:
    constexpr explicit CIMFlavor(Uint32 flavor) : cimFlavor(flavor) {}

    Uint32 cimFlavor;
};

PEGASUS_NAMESPACE_END

#endif
