// Char16.h - one UTF-16 code unit, the character type of String.
#ifndef Pegasus_Char16_h
#define Pegasus_Char16_h

#include <Pegasus/Common/Config.h>

PEGASUS_NAMESPACE_BEGIN

// A distinct integral type, so CIMValue(Char16) and CIMValue(Uint16) stay
// different values while comparisons with character literals just work.
typedef char16_t Char16;

PEGASUS_NAMESPACE_END

#endif
