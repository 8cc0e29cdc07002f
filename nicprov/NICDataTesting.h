// NICDataTesting.h - how the tests replace the collector's host name
// sources. Not for other callers.
#ifndef NICDataTesting_h
#define NICDataTesting_h

#include <Pegasus/Common/Config.h>

#include <cstddef>
#include <string>

PEGASUS_NAMESPACE_BEGIN

namespace NICDataTesting
{
// gethostname's shape.
typedef int (*HostNameFunction)(char* name, size_t size);
// Fills `official` with the resolver's name for `host`; false when there
// is none.
typedef bool (*OfficialNameFunction)(const char* host, std::string& official);

// Replaces the sources (null: the system's).
void setHostNameFunctions(HostNameFunction hostName, OfficialNameFunction officialName);
// Forgets the computer system name, so the next initialize() reads it.
void forgetComputerSystemName();
}

PEGASUS_NAMESPACE_END

#endif
