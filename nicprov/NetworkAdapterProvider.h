// NetworkAdapterProvider.h - the read-only provider of SM_NetworkAdapter.
//
// Every request refreshes the collector's adapter list (getSMNIC) and then
// answers from it under the collector's lock, so each answer shows the
// adapters and byte counters of that moment.
#ifndef NetworkAdapterProvider_h
#define NetworkAdapterProvider_h

#include "NICData.h"

#include <Pegasus/Provider/CIMInstanceProvider.h>

PEGASUS_NAMESPACE_BEGIN

class NetworkAdapterProvider : public CIMInstanceProvider
{
public:
    NetworkAdapterProvider();
    ~NetworkAdapterProvider() override;

    void getInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                     const Boolean includeQualifiers, const Boolean includeClassOrigin,
                     const CIMPropertyList& propertyList,
                     InstanceResponseHandler& handler) override;

    void enumerateInstances(const OperationContext& context,
                            const CIMObjectPath& classReference,
                            const Boolean includeQualifiers, const Boolean includeClassOrigin,
                            const CIMPropertyList& propertyList,
                            InstanceResponseHandler& handler) override;

    void enumerateInstanceNames(const OperationContext& context,
                                const CIMObjectPath& classReference,
                                ObjectPathResponseHandler& handler) override;

    // Adapters are read-only: these throw CIMNotSupportedException.
    void modifyInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject, const Boolean includeQualifiers,
                        const CIMPropertyList& propertyList, ResponseHandler& handler) override;

    void createInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject,
                        ObjectPathResponseHandler& handler) override;

    void deleteInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        ResponseHandler& handler) override;

    // Creates the collector; throws CIMOperationFailedException when the
    // host name cannot be read.
    void initialize(CIMOMHandle& cimom) override;
    // Empties the shared list and deletes the collector.
    void terminate() override;

private:
    // The collector, refreshed; throws when the provider is not
    // initialised.
    NICData& _refreshed();

    NICData* _nicData;
};

PEGASUS_NAMESPACE_END

#endif
