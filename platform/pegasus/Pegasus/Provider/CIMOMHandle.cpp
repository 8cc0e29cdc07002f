// CIMOMHandle.cpp - the handle forwards to the server's representation.
#include <Pegasus/Common/Exception.h>
#include <Pegasus/Provider/CIMOMHandle.h>
#include <Pegasus/Provider/CIMOMHandleRep.h>

PEGASUS_NAMESPACE_BEGIN

CIMOMHandleRep::~CIMOMHandleRep() = default;

void CIMOMHandleRep::disallowProviderUnload()
{
}

void CIMOMHandleRep::allowProviderUnload()
{
}

CIMOMHandle::CIMOMHandle() = default;

CIMOMHandle::CIMOMHandle(std::shared_ptr<CIMOMHandleRep> rep) : _rep(std::move(rep))
{
}

CIMOMHandle::CIMOMHandle(const CIMOMHandle& handle) = default;
CIMOMHandle::~CIMOMHandle() = default;
CIMOMHandle& CIMOMHandle::operator=(const CIMOMHandle& handle) = default;

CIMOMHandleRep& CIMOMHandle::_use() const
{
    if (!_rep)
        throw CIMException(CIM_ERR_NOT_SUPPORTED, "no CIM server behind this handle");
    return *_rep;
}

CIMClass CIMOMHandle::getClass(const OperationContext& context,
                               const CIMNamespaceName& nameSpace, const CIMName& className,
                               Boolean localOnly, Boolean includeQualifiers,
                               Boolean includeClassOrigin, const CIMPropertyList& propertyList)
{
    return _use().getClass(context, nameSpace, className, localOnly, includeQualifiers,
                           includeClassOrigin, propertyList);
}

CIMInstance CIMOMHandle::getInstance(const OperationContext& context,
                                     const CIMNamespaceName& nameSpace,
                                     const CIMObjectPath& instanceName, Boolean localOnly,
                                     Boolean includeQualifiers, Boolean includeClassOrigin,
                                     const CIMPropertyList& propertyList)
{
    return _use().getInstance(context, nameSpace, instanceName, localOnly, includeQualifiers,
                              includeClassOrigin, propertyList);
}

Array<CIMInstance> CIMOMHandle::enumerateInstances(
    const OperationContext& context, const CIMNamespaceName& nameSpace,
    const CIMName& className, Boolean deepInheritance, Boolean localOnly,
    Boolean includeQualifiers, Boolean includeClassOrigin, const CIMPropertyList& propertyList)
{
    return _use().enumerateInstances(context, nameSpace, className, deepInheritance, localOnly,
                                     includeQualifiers, includeClassOrigin, propertyList);
}

Array<CIMObjectPath> CIMOMHandle::enumerateInstanceNames(const OperationContext& context,
                                                         const CIMNamespaceName& nameSpace,
                                                         const CIMName& className)
{
    return _use().enumerateInstanceNames(context, nameSpace, className);
}

CIMObjectPath CIMOMHandle::createInstance(const OperationContext& context,
                                          const CIMNamespaceName& nameSpace,
                                          const CIMInstance& newInstance)
{
    return _use().createInstance(context, nameSpace, newInstance);
}

void CIMOMHandle::modifyInstance(const OperationContext& context,
                                 const CIMNamespaceName& nameSpace,
                                 const CIMInstance& modifiedInstance, Boolean includeQualifiers,
                                 const CIMPropertyList& propertyList)
{
    _use().modifyInstance(context, nameSpace, modifiedInstance, includeQualifiers, propertyList);
}

void CIMOMHandle::deleteInstance(const OperationContext& context,
                                 const CIMNamespaceName& nameSpace,
                                 const CIMObjectPath& instanceName)
{
    _use().deleteInstance(context, nameSpace, instanceName);
}

CIMValue CIMOMHandle::invokeMethod(const OperationContext& context,
                                   const CIMNamespaceName& nameSpace,
                                   const CIMObjectPath& instanceName, const CIMName& methodName,
                                   const Array<CIMParamValue>& inParameters,
                                   Array<CIMParamValue>& outParameters)
{
    return _use().invokeMethod(context, nameSpace, instanceName, methodName, inParameters,
                               outParameters);
}

void CIMOMHandle::disallowProviderUnload()
{
    if (_rep)
        _rep->disallowProviderUnload();
}

void CIMOMHandle::allowProviderUnload()
{
    if (_rep)
        _rep->allowProviderUnload();
}

PEGASUS_NAMESPACE_END
