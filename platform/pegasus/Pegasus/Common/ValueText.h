// ValueText.h - text forms of CIM values shared by the object model and the
// XML layer (internal to pegcommon; providers do not need it).
#ifndef Pegasus_ValueText_h
#define Pegasus_ValueText_h

#include <Pegasus/Common/CIMType.h>
#include <Pegasus/Common/CIMValue.h>
#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>

#include <string>
#include <vector>

PEGASUS_NAMESPACE_BEGIN

namespace ValueText
{
// Integers: an optional sign and decimal digits, or 0x/0X and hexadecimal
// digits. False on anything else or when the value does not fit.
bool parseSint64(const std::string& text, Sint64& value);
bool parseUint64(const std::string& text, Uint64& value);
// Reals: [+-]digits[.digits][e[+-]digits] (a leading or trailing '.' is
// allowed), or NaN, INF, -INF.
bool parseReal64(const std::string& text, Real64& value);
bool parseReal32(const std::string& text, Real32& value);
// TRUE or FALSE in any letter case.
bool parseBoolean(const std::string& text, Boolean& value);

// Shortest text that reads back to the same value, always with a '.'
// (e.g. "1.5", "3.0", "1.0e+20"), or NaN, INF, -INF.
std::string formatReal64(Real64 value);
std::string formatReal32(Real32 value);

// The scalar value of the given type written as text (the VALUE form of
// CIM-XML). Leading and trailing white space is ignored except for char16
// and string. Throws TypeMismatchException (numbers, booleans, char16),
// InvalidDateTimeFormatException or MalformedObjectNameException, naming
// the fault.
CIMValue scalarFromText(const String& text, CIMType type);

// An array value of the given type from scalar values of that type.
CIMValue arrayFromScalars(CIMType type, const std::vector<CIMValue>& elements);

// The scalar elements of an array value, in order.
std::vector<CIMValue> scalarsOfArray(const CIMValue& value);
}

PEGASUS_NAMESPACE_END

#endif
