// RepositoryCIMOMHandle.cpp - the providers' handle, backed by the
// repository.
#include "RepositoryCIMOMHandle.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Repository/CIMRepository.h>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

RepositoryCIMOMHandle::RepositoryCIMOMHandle(CIMRepository& repository) : _repository(repository) {}

CIMClass RepositoryCIMOMHandle::getClass(const OperationContext&, const CIMNamespaceName& nameSpace,
                                         const CIMName& className, Boolean localOnly,
                                         Boolean includeQualifiers, Boolean includeClassOrigin,
                                         const CIMPropertyList& propertyList)
{
    return _repository.getClass(nameSpace, className, localOnly, includeQualifiers,
                                includeClassOrigin, propertyList);
}

CIMInstance RepositoryCIMOMHandle::getInstance(const OperationContext&,
                                               const CIMNamespaceName& nameSpace,
                                               const CIMObjectPath& instanceName, Boolean,
                                               Boolean includeQualifiers,
                                               Boolean includeClassOrigin,
                                               const CIMPropertyList& propertyList)
{
    return _repository.getInstance(nameSpace, instanceName, includeQualifiers, includeClassOrigin,
                                   propertyList);
}

Array<CIMInstance> RepositoryCIMOMHandle::enumerateInstances(
    const OperationContext&, const CIMNamespaceName& nameSpace, const CIMName& className,
    Boolean deepInheritance, Boolean localOnly, Boolean includeQualifiers,
    Boolean includeClassOrigin, const CIMPropertyList& propertyList)
{
    return _repository.enumerateInstances(nameSpace, className, deepInheritance, localOnly,
                                          includeQualifiers, includeClassOrigin, propertyList);
}

Array<CIMObjectPath> RepositoryCIMOMHandle::enumerateInstanceNames(
    const OperationContext&, const CIMNamespaceName& nameSpace, const CIMName& className)
{
    return _repository.enumerateInstanceNames(nameSpace, className);
}

CIMObjectPath RepositoryCIMOMHandle::createInstance(const OperationContext&,
                                                    const CIMNamespaceName& nameSpace,
                                                    const CIMInstance& newInstance)
{
    return _repository.createInstance(nameSpace, newInstance);
}

void RepositoryCIMOMHandle::modifyInstance(const OperationContext&,
                                           const CIMNamespaceName& nameSpace,
                                           const CIMInstance& modifiedInstance,
                                           Boolean includeQualifiers,
                                           const CIMPropertyList& propertyList)
{
    _repository.modifyInstance(nameSpace, modifiedInstance, includeQualifiers, propertyList);
}

void RepositoryCIMOMHandle::deleteInstance(const OperationContext&,
                                           const CIMNamespaceName& nameSpace,
                                           const CIMObjectPath& instanceName)
{
    _repository.deleteInstance(nameSpace, instanceName);
}

CIMValue RepositoryCIMOMHandle::invokeMethod(const OperationContext&, const CIMNamespaceName&,
                                             const CIMObjectPath&, const CIMName&,
                                             const Array<CIMParamValue>&, Array<CIMParamValue>&)
{
    throw CIMException(CIM_ERR_NOT_SUPPORTED,
                       "methods cannot be invoked through the provider's CIMOMHandle");
}

}  // namespace cimserver
