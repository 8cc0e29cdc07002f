// OrvikPegProv.cpp - default provider operations and the qualifier copy.
#include "OrvikPegProv.h"

#include <Pegasus/Common/CIMClass.h>
#include <Pegasus/Repository/CIMRepository.h>

#include <cstdio>
#include <cstdlib>

namespace ZYNPEG
{
OrvikPegProv::OrvikPegProv() : className()
{
    const char* home = std::getenv("PEGASUS_HOME");
    repositoryPath = String(home != nullptr ? home : "") + "/repository";
    nameSpace = "root/cimv2";
}

OrvikPegProv::~OrvikPegProv()
{
}

void OrvikPegProv::setClassName(const char* name)
{
    std::snprintf(className, sizeof className, "%s", name);
}

void OrvikPegProv::initialize(CIMOMHandle&)
{
}

void OrvikPegProv::terminate()
{
}

void OrvikPegProv::getInstance(const OperationContext&, const CIMObjectPath&,
                               const Boolean, const Boolean,
                               const CIMPropertyList&, InstanceResponseHandler&)
{
}

void OrvikPegProv::enumerateInstances(const OperationContext&,
                                      const CIMObjectPath&, const Boolean,
                                      const Boolean, const CIMPropertyList&,
                                      InstanceResponseHandler& handler)
{
    handler.processing();
    handler.complete();
}

void OrvikPegProv::enumerateInstanceNames(const OperationContext&,
                                          const CIMObjectPath&,
                                          ObjectPathResponseHandler&)
{
}

void OrvikPegProv::modifyInstance(const OperationContext&,
                                  const CIMObjectPath&, const CIMInstance&,
                                  const Boolean, const CIMPropertyList&,
                                  ResponseHandler&)
{
}

void OrvikPegProv::createInstance(const OperationContext&,
                                  const CIMObjectPath&, const CIMInstance&,
                                  ObjectPathResponseHandler&)
{
}

void OrvikPegProv::deleteInstance(const OperationContext&,
                                  const CIMObjectPath&, ResponseHandler&)
{
}

void OrvikPegProv::invokeMethod(const OperationContext&, const CIMObjectPath&,
                                const CIMName&, const Array<CIMParamValue>&,
                                MethodResultResponseHandler&)
{
}

void OrvikPegProv::IncludeQualifiers(CIMInstance& instance)
{
    CIMRepository repository(repositoryPath);
    CIMClass cimClass = repository.getClass(nameSpace, CIMName(className),
                                            true, true, true,
                                            CIMPropertyList());
    for (Uint32 i = 0; i < cimClass.getQualifierCount(); i++)
    {
        instance.addQualifier(cimClass.getQualifier(i));
    }
    for (Uint32 p = 0; p < cimClass.getPropertyCount(); p++)
    {
        CIMProperty classProperty = cimClass.getProperty(p);
        for (Uint32 q = 0; q < instance.getPropertyCount(); q++)
        {
            CIMProperty property = instance.getProperty(q);
            if (property.getName() != classProperty.getName())
            {
                continue;
            }
            for (Uint32 i = 0; i < classProperty.getQualifierCount(); i++)
            {
                property.addQualifier(classProperty.getQualifier(i));
            }
        }
    }
}
}  // namespace ZYNPEG
