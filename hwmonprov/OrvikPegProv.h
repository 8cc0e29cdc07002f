// OrvikPegProv.h - the common base of the providers of libhwmonprov.
//
// A provider serves one CIM class of namespace root/cimv2, whose name its
// constructor copies into className. The base answers every operation with
// nothing (enumerateInstances with an empty, completed result), so a
// derived class overrides only what its class serves. IncludeQualifiers
// copies the qualifiers of the class's definition in the repository at
// $PEGASUS_HOME/repository into an instance.
#ifndef ZYNPEG_OrvikPegProv_h
#define ZYNPEG_OrvikPegProv_h

#include <Pegasus/Common/Config.h>
#include <Pegasus/Common/String.h>
#include <Pegasus/Provider/CIMInstanceProvider.h>
#include <Pegasus/Provider/CIMMethodProvider.h>

PEGASUS_USING_PEGASUS;

namespace ZYNPEG
{
class OrvikPegProv : public CIMInstanceProvider, public CIMMethodProvider
{
public:
    OrvikPegProv();
    ~OrvikPegProv() override;

    void initialize(CIMOMHandle& cimom) override;
    void terminate() override;

    void getInstance(const OperationContext& context,
                     const CIMObjectPath& instanceReference,
                     const Boolean includeQualifiers,
                     const Boolean includeClassOrigin,
                     const CIMPropertyList& propertyList,
                     InstanceResponseHandler& handler) override;

    void enumerateInstances(const OperationContext& context,
                            const CIMObjectPath& classReference,
                            const Boolean includeQualifiers,
                            const Boolean includeClassOrigin,
                            const CIMPropertyList& propertyList,
                            InstanceResponseHandler& handler) override;

    void enumerateInstanceNames(const OperationContext& context,
                                const CIMObjectPath& classReference,
                                ObjectPathResponseHandler& handler) override;

    void modifyInstance(const OperationContext& context,
                        const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject,
                        const Boolean includeQualifiers,
                        const CIMPropertyList& propertyList,
                        ResponseHandler& handler) override;

    void createInstance(const OperationContext& context,
                        const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject,
                        ObjectPathResponseHandler& handler) override;

    void deleteInstance(const OperationContext& context,
                        const CIMObjectPath& instanceReference,
                        ResponseHandler& handler) override;

    void invokeMethod(const OperationContext& context,
                      const CIMObjectPath& objectReference,
                      const CIMName& methodName,
                      const Array<CIMParamValue>& inParameters,
                      MethodResultResponseHandler& handler) override;

    // Adds the qualifiers of the class and of each of its properties, as
    // the repository defines them, to the instance and to its properties
    // of the same names (ignoring case). Exceptions of the repository (no
    // repository, no such class) pass through.
    void IncludeQualifiers(CIMInstance& instance);

    const char* getClassName() const { return className; }
    const String& getRepositoryPath() const { return repositoryPath; }
    const String& getNameSpace() const { return nameSpace; }

protected:
    // For the constructors of the derived classes.
    void setClassName(const char* name);

    char className[64];
    String repositoryPath;
    String nameSpace;
};
}  // namespace ZYNPEG

#endif
