// RecordProvider.h - the read operations shared by the sensor and door
// providers.
//
// Each of these providers serves one instance per SMBIOS record that an
// enumerator of the SMBIOS access library fills into a fixed buffer of the
// request, keyed by "DeviceID", the record's structure handle in decimal.
// A provider derives from RecordProvider with its own class, its record
// type, the records a request holds and two policies, and supplies
//
//     int fetchRecords(Record* records, unsigned char* count);
//         // fills up to *count records, lowering *count per record
//     void LoadProperty(CIMInstance* instance, Record* record);
//
// "Failed" and "not found" from the library give an empty, completed
// answer; exceptions of IncludeQualifiers leave the handler uncompleted.
#ifndef ZYNPEG_RecordProvider_h
#define ZYNPEG_RecordProvider_h

#include "OrvikPegProv.h"
#include "ProviderText.h"

#include "smbios_access.h"

#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/ResponseHandler.h>
#include <Pegasus/Provider/ProviderException.h>

namespace ZYNPEG
{
// What enumerateInstanceNames answers when the library reported neither
// failure nor "not found" yet filled no record.
enum class EmptyNames
{
    Complete,  // an empty, completed answer
    NotFound   // CIMObjectNotFoundException naming the class
};

// What getInstance does with a reference without a "DeviceID" binding.
enum class MissingKey
{
    MatchesNothing,  // reads the records and completes without a result
    NoAnswer         // returns at once, without calling the handler
};

template <typename Provider, typename Record, unsigned char Capacity,
          EmptyNames emptyNames, MissingKey missingKey>
class RecordProvider : public OrvikPegProv
{
public:
    void getInstance(const OperationContext&,
                     const CIMObjectPath& instanceReference,
                     const Boolean includeQualifiers, const Boolean,
                     const CIMPropertyList&,
                     InstanceResponseHandler& handler) override
    {
        String key;
        if (!findDeviceId(instanceReference, key) &&
            missingKey == MissingKey::NoAnswer)
        {
            return;
        }
        Batch batch;
        if (!batch.fetch(provider(), handler))
        {
            return;
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            if (String::equalNoCase(handleText(batch[i].handle), key))
            {
                handler.deliver(buildInstance(batch[i], includeQualifiers));
            }
        }
        handler.complete();
    }

    void enumerateInstances(const OperationContext&, const CIMObjectPath&,
                            const Boolean includeQualifiers, const Boolean,
                            const CIMPropertyList&,
                            InstanceResponseHandler& handler) override
    {
        Batch batch;
        if (!batch.fetch(provider(), handler))
        {
            return;
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            handler.deliver(buildInstance(batch[i], includeQualifiers));
        }
        handler.complete();
    }

    void enumerateInstanceNames(const OperationContext&, const CIMObjectPath&,
                                ObjectPathResponseHandler& handler) override
    {
        Batch batch;
        if (!batch.fetch(provider(), handler))
        {
            return;
        }
        if (batch.size() == 0 && emptyNames == EmptyNames::NotFound)
        {
            throw CIMObjectNotFoundException(className);
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            CIMObjectPath path;
            path.set(String(className) + ".DeviceID=\"" +
                     handleText(batch[i].handle) + "\"");
            handler.deliver(path);
        }
        handler.complete();
    }

private:
    // The records of one request.
    class Batch
    {
    public:
        // processing() and the library call; false when the answer is
        // already complete ("failed" or "not found").
        bool fetch(Provider& provider, ResponseHandler& handler)
        {
            _left = Capacity;
            handler.processing();
            int status = provider.fetchRecords(_records, &_left);
            if (status == SMBIOS_E_FAILED || status == SMBIOS_E_NOT_FOUND)
            {
                handler.complete();
                return false;
            }
            return true;
        }

        Uint32 size() const { return _left <= Capacity ? Capacity - _left : 0; }

        Record& operator[](Uint32 index) { return _records[index]; }

    private:
        Record _records[Capacity];
        unsigned char _left = 0;
    };

    Provider& provider() { return static_cast<Provider&>(*this); }

    // The value of the first "DeviceID" binding (name ignoring case).
    static bool findDeviceId(const CIMObjectPath& reference, String& key)
    {
        const Array<CIMKeyBinding>& bindings = reference.getKeyBindings();
        for (Uint32 i = 0; i < bindings.size(); i++)
        {
            if (bindings[i].getName() == CIMName("DeviceID"))
            {
                key = bindings[i].getValue();
                return true;
            }
        }
        return false;
    }

    CIMInstance buildInstance(Record& record, Boolean includeQualifiers)
    {
        CIMInstance instance{CIMName(className)};
        provider().LoadProperty(&instance, &record);
        if (includeQualifiers)
        {
            IncludeQualifiers(instance);
        }
        return instance;
    }
};
}  // namespace ZYNPEG

#endif
