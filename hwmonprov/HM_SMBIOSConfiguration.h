// HM_SMBIOSConfiguration.h - the agent's management configuration as the
// one instance HM_SMBIOSConfiguration.Name="HM_SMBIOSConfiguration".
//
// Instances are always read from the configuration file. modifyInstance
// changes working values held by the provider; SetConfig writes selected
// working values to the file, GetConfig reloads them from it, and TestTrap
// sends a test trap to each working trap destination.
#ifndef ZYNPEG_HM_SMBIOSConfiguration_h
#define ZYNPEG_HM_SMBIOSConfiguration_h

#include "OrvikPegProv.h"

#include <Pegasus/Common/Mutex.h>

namespace ZYNPEG
{
// Fields of the configuration, as bits of a field mask ("Flag").
enum ConfigField
{
    CONFIG_PLATFORM = 0x01,
    CONFIG_SHUTDOWN_TEMP_HIGH = 0x02,
    CONFIG_EVENT_TRAP_ADDRESS = 0x04,
    CONFIG_POWER_ON_ENABLED = 0x08,
    CONFIG_POWER_ON_TIME = 0x10
};

const unsigned int CONFIG_ALL_FIELDS = 0x1F;

// ReadConfigFile, called again while it reports a write in progress in
// this process: at most `attempts` calls in all, without waiting.
int readConfigRetrying(unsigned char* record,
                       int (*read)(unsigned char* record), int attempts);

class HM_SMBIOSConfiguration : public OrvikPegProv
{
public:
    HM_SMBIOSConfiguration();
    ~HM_SMBIOSConfiguration() override;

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

    void invokeMethod(const OperationContext& context,
                      const CIMObjectPath& objectReference,
                      const CIMName& methodName,
                      const Array<CIMParamValue>& inParameters,
                      MethodResultResponseHandler& handler) override;

    // Reads the file. Without an instance, the selected fields replace the
    // working values; with one, they are added to it as properties (after
    // "Name"). Returns the mask of the fields taken, 0 when the file could
    // not be read.
    unsigned int LoadProperty(CIMInstance* instance, unsigned int mask);

    // Writes the selected working values into the file, keeping its other
    // fields. Returns the mask of the fields written, 0 on failure. An
    // instance, if given, is not used.
    unsigned int SetProperty(CIMInstance* instance, unsigned int mask);

    // All working values false, 0 or empty.
    void SetDefault();

    // The working values, for inspection.
    Boolean getShutdownTempHigh() const { return shutdownTempHigh; }
    Boolean getScheduledPowerOnEnabled() const
    {
        return scheduledPowerOnEnabled;
    }
    Uint16 getPlatform() const { return platform; }
    Sint32 getScheduledPowerOnTime() const { return scheduledPowerOnTime; }
    Array<String> getEventTrapAddress();

private:
    // The instance of the file's content, or an uninitialized instance
    // when the file cannot be read.
    CIMInstance readInstance(Boolean includeQualifiers);
    // The result of GetConfig or SetConfig: the mask of the one "Flag"
    // parameter, passed to LoadProperty or SetProperty.
    Uint32 callWithFlag(const Array<CIMParamValue>& inParameters,
                        unsigned int (HM_SMBIOSConfiguration::*call)(
                            CIMInstance*, unsigned int));
    Boolean sendTestTraps();

    Boolean shutdownTempHigh;
    Boolean scheduledPowerOnEnabled;
    Uint16 platform;
    Sint32 scheduledPowerOnTime;
    Array<String> eventTrapAddress;
    Mutex mutex;
};
}  // namespace ZYNPEG

#endif
