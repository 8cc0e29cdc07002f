// NetworkAdapterProvider.cpp - the SM_NetworkAdapter provider.

#include "NetworkAdapterProvider.h"

PEGASUS_NAMESPACE_BEGIN

NetworkAdapterProvider::NetworkAdapterProvider() : _nicData(nullptr) {}

NetworkAdapterProvider::~NetworkAdapterProvider()
{
    delete _nicData;
}

void NetworkAdapterProvider::initialize(CIMOMHandle&)
{
    if (_nicData == nullptr)
        _nicData = new NICData();
    _nicData->initialize();
}

void NetworkAdapterProvider::terminate()
{
    if (_nicData != nullptr)
    {
        _nicData->terminate();
        delete _nicData;
        _nicData = nullptr;
    }
}

NICData& NetworkAdapterProvider::_refreshed()
{
    if (_nicData == nullptr)
        throw CIMOperationFailedException("nicprov is not initialized");
    getSMNIC();
    return *_nicData;
}

void NetworkAdapterProvider::getInstance(const OperationContext&,
                                         const CIMObjectPath& instanceReference, const Boolean,
                                         const Boolean, const CIMPropertyList&,
                                         InstanceResponseHandler& handler)
{
    const CIMObjectPath localReference(String(), CIMNamespaceName(),
                                       instanceReference.getClassName(),
                                       instanceReference.getKeyBindings());
    handler.processing();
    NICData& data = _refreshed();
    {
        NICDataLock lock(data);
        if (CIMInstance* instance = data.GetNICData(localReference))
            handler.deliver(instance->clone());
    }
    handler.complete();
}

void NetworkAdapterProvider::enumerateInstances(const OperationContext&, const CIMObjectPath&,
                                                const Boolean, const Boolean,
                                                const CIMPropertyList&,
                                                InstanceResponseHandler& handler)
{
    handler.processing();
    NICData& data = _refreshed();
    {
        NICDataLock lock(data);
        for (CIMInstance* instance = data.GetFirstNICData(); instance != nullptr;
             instance = data.GetNextNICData())
            handler.deliver(instance->clone());
    }
    handler.complete();
}

void NetworkAdapterProvider::enumerateInstanceNames(const OperationContext&,
                                                    const CIMObjectPath&,
                                                    ObjectPathResponseHandler& handler)
{
    handler.processing();
    NICData& data = _refreshed();
    {
        NICDataLock lock(data);
        for (CIMInstance* instance = data.GetFirstNICData(); instance != nullptr;
             instance = data.GetNextNICData())
            handler.deliver(adapterPath(*instance));
    }
    handler.complete();
}

void NetworkAdapterProvider::modifyInstance(const OperationContext&, const CIMObjectPath&,
                                            const CIMInstance&, const Boolean,
                                            const CIMPropertyList&, ResponseHandler&)
{
    throw CIMNotSupportedException("SM_NetworkAdapter::modifyInstance");
}

void NetworkAdapterProvider::createInstance(const OperationContext&, const CIMObjectPath&,
                                            const CIMInstance&, ObjectPathResponseHandler&)
{
    throw CIMNotSupportedException("SM_NetworkAdapter::createInstance");
}

void NetworkAdapterProvider::deleteInstance(const OperationContext&, const CIMObjectPath&,
                                            ResponseHandler&)
{
    throw CIMNotSupportedException("SM_NetworkAdapter::deleteInstance");
}

PEGASUS_NAMESPACE_END
