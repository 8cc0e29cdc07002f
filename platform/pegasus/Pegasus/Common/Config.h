// Config.h - basic types and namespace macros of the CIM object model.
#ifndef Pegasus_Config_h
#define Pegasus_Config_h

#include <cstddef>

#define PEGASUS_NAMESPACE_BEGIN namespace Pegasus {
#define PEGASUS_NAMESPACE_END }
#define PEGASUS_USING_PEGASUS using namespace Pegasus
#define PEGASUS_USING_STD using namespace std
#define PEGASUS_STD(X) std::X

// Every symbol is exported by default; the linkage macros exist so code
// written for the published headers compiles unchanged.
#define PEGASUS_COMMON_LINKAGE
#define PEGASUS_PROVIDER_LINKAGE
#define PEGASUS_REPOSITORY_LINKAGE
#define PEGASUS_EXPORT

#define PEGASUS_UINT64_LITERAL(X) X##ULL
#define PEGASUS_SINT64_LITERAL(X) X##LL
#define PEGASUS_64BIT_CONVERSION_WIDTH "ll"

PEGASUS_NAMESPACE_BEGIN

typedef bool Boolean;
typedef unsigned char Uint8;
typedef signed char Sint8;
typedef unsigned short Uint16;
typedef short Sint16;
typedef unsigned int Uint32;
typedef int Sint32;
typedef unsigned long long Uint64;
typedef long long Sint64;
typedef float Real32;
typedef double Real64;

PEGASUS_NAMESPACE_END

// Returned by the find functions when nothing matches.
#define PEG_NOT_FOUND Pegasus::Uint32(-1)

#endif
