// CIMRepository.cpp - placeholder: every operation reports
// CIM_ERR_NOT_SUPPORTED until the file-backed store lands.
#include <Pegasus/Repository/CIMRepository.h>

#include <Pegasus/Common/Exception.h>

PEGASUS_NAMESPACE_BEGIN

class CIMRepositoryRep
{
};

namespace {
[[noreturn]] void notYet()
{
    throw CIMException(CIM_ERR_NOT_SUPPORTED, "the repository is not implemented yet");
}
} // namespace

CIMRepository::CIMRepository(const String&, Uint32) : _rep(new CIMRepositoryRep) {}
CIMRepository::~CIMRepository() = default;
void CIMRepository::read_lock() {}
void CIMRepository::read_unlock() {}
void CIMRepository::write_lock() {}
void CIMRepository::write_unlock() {}
CIMClass CIMRepository::getClass(const CIMNamespaceName&, const CIMName&, Boolean, Boolean, Boolean,
                                 const CIMPropertyList&)
{
    notYet();
}
void CIMRepository::createClass(const CIMNamespaceName&, const CIMClass&) { notYet(); }
void CIMRepository::modifyClass(const CIMNamespaceName&, const CIMClass&) { notYet(); }
void CIMRepository::deleteClass(const CIMNamespaceName&, const CIMName&) { notYet(); }
Array<CIMClass> CIMRepository::enumerateClasses(const CIMNamespaceName&, const CIMName&, Boolean,
                                                Boolean, Boolean, Boolean)
{
    notYet();
}
Array<CIMName> CIMRepository::enumerateClassNames(const CIMNamespaceName&, const CIMName&, Boolean)
{
    notYet();
}
CIMInstance CIMRepository::getInstance(const CIMNamespaceName&, const CIMObjectPath&, Boolean,
                                       Boolean, const CIMPropertyList&)
{
    notYet();
}
CIMObjectPath CIMRepository::createInstance(const CIMNamespaceName&, const CIMInstance&)
{
    notYet();
}
void CIMRepository::modifyInstance(const CIMNamespaceName&, const CIMInstance&, Boolean,
                                   const CIMPropertyList&)
{
    notYet();
}
void CIMRepository::deleteInstance(const CIMNamespaceName&, const CIMObjectPath&) { notYet(); }
Array<CIMInstance> CIMRepository::enumerateInstances(const CIMNamespaceName&, const CIMName&,
                                                     Boolean, Boolean, Boolean, Boolean,
                                                     const CIMPropertyList&)
{
    notYet();
}
Array<CIMInstance> CIMRepository::enumerateInstancesForClass(const CIMNamespaceName&,
                                                             const CIMName&, Boolean, Boolean,
                                                             const CIMPropertyList&)
{
    notYet();
}
Array<CIMObjectPath> CIMRepository::enumerateInstanceNames(const CIMNamespaceName&, const CIMName&)
{
    notYet();
}
Array<CIMObjectPath> CIMRepository::enumerateInstanceNamesForClass(const CIMNamespaceName&,
                                                                   const CIMName&)
{
    notYet();
}
void CIMRepository::setQualifier(const CIMNamespaceName&, const CIMQualifierDecl&) { notYet(); }
CIMQualifierDecl CIMRepository::getQualifier(const CIMNamespaceName&, const CIMName&) { notYet(); }
void CIMRepository::deleteQualifier(const CIMNamespaceName&, const CIMName&) { notYet(); }
Array<CIMQualifierDecl> CIMRepository::enumerateQualifiers(const CIMNamespaceName&) { notYet(); }
void CIMRepository::createNameSpace(const CIMNamespaceName&) { notYet(); }
void CIMRepository::deleteNameSpace(const CIMNamespaceName&) { notYet(); }
Array<CIMNamespaceName> CIMRepository::enumerateNameSpaces() { notYet(); }
Boolean CIMRepository::nameSpaceExists(const CIMNamespaceName&) { notYet(); }

PEGASUS_NAMESPACE_END
