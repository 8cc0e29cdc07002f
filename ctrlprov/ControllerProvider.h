// ControllerProvider.h - read-only providers of the machine's IDE channels
// (SM_IDEController), SCSI host drivers (SM_SCSIController) and VGA
// controllers (SM_PCVideoController).
//
// Each provider collects its instances once, in initialize(), and answers
// every request from that copy. The request handling is shared by the
// common base ControllerProvider; the three classes differ only in where
// their instances come from.
#ifndef ControllerProvider_h
#define ControllerProvider_h

#include <Pegasus/Common/Array.h>
#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/String.h>
#include <Pegasus/Provider/CIMInstanceProvider.h>

#include <string>
#include <vector>

PEGASUS_NAMESPACE_BEGIN

class ControllerProvider : public CIMInstanceProvider
{
public:
    ~ControllerProvider() override;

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

    // The controllers are read-only: these throw CIMNotSupportedException.
    void modifyInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject, const Boolean includeQualifiers,
                        const CIMPropertyList& propertyList, ResponseHandler& handler) override;

    void createInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        const CIMInstance& instanceObject,
                        ObjectPathResponseHandler& handler) override;

    void deleteInstance(const OperationContext& context, const CIMObjectPath& instanceReference,
                        ResponseHandler& handler) override;

    // Nothing to release: the collected instances stay until the provider
    // is destroyed.
    void terminate() override;

protected:
    explicit ControllerProvider(const char* className);

    const char* _className() const { return _class; }

    // A new instance of the provider's class whose first property is
    // CreationClassName.
    CIMInstance _newInstance() const;

    // Adds `instance` and its object path, made of the four logical-device
    // keys taken from the instance's own values.
    void _append(const CIMInstance& instance);

private:
    const char* _class;
    Array<CIMObjectPath> _instanceNames;
    Array<CIMInstance> _instances;
};

// One instance per IDE channel of /proc/ide.
class SM_IDEController : public ControllerProvider
{
public:
    SM_IDEController();
    void initialize(CIMOMHandle& cimom) override;

    // Reads the first line of the file `path` (at most 255 characters)
    // into `field`, cut to `length` - 1 characters and terminated; the line
    // end is kept. Returns 0, or -1 (logged) when the file cannot be
    // opened.
    int getChannel(const char* path, char* field, int length);
};

// One instance per SCSI host driver of /proc/scsi (or, where the kernel
// has no /proc/scsi, per distinct driver of /sys/class/scsi_host).
class SM_SCSIController : public ControllerProvider
{
public:
    SM_SCSIController();
    void initialize(CIMOMHandle& cimom) override;

private:
    void _addDriver(const String& name, const String& host);
};

// One instance per VGA controller line of lspci.
class SM_PCVideoController : public ControllerProvider
{
public:
    SM_PCVideoController();
    void initialize(CIMOMHandle& cimom) override;
};

// The description texts of the VGA controller lines among `lines` (as
// read by fgets into a 128-byte buffer, line feeds kept), in order: a line
// is taken when it contains "VGA", "controller" and a ':'; its text starts
// right after the last ':' and ends before the first '(' after it, or
// with the line (line feed included).
std::vector<std::string> videoControllerDescriptions(const std::vector<std::string>& lines);

// The distinct, non-empty driver names of the /sys/class/scsi_host
// proc_name contents (line ends dropped), sorted.
std::vector<std::string> scsiDriverNames(const std::vector<std::string>& procNames);

PEGASUS_NAMESPACE_END

#endif
