// CIMProvider.cpp - the provider base classes.
#include <Pegasus/Provider/CIMInstanceProvider.h>
#include <Pegasus/Provider/CIMMethodProvider.h>
#include <Pegasus/Provider/CIMProvider.h>

PEGASUS_NAMESPACE_BEGIN

CIMProvider::CIMProvider() = default;
CIMProvider::~CIMProvider() = default;

Boolean CIMProvider::tryTerminate()
{
    terminate();
    return true;
}

CIMInstanceProvider::CIMInstanceProvider() = default;
CIMInstanceProvider::~CIMInstanceProvider() = default;

CIMMethodProvider::CIMMethodProvider() = default;
CIMMethodProvider::~CIMMethodProvider() = default;

PEGASUS_NAMESPACE_END
