// RecordProvider.h - the read operations shared by the sensor and door
// providers.
//
// Each of these providers serves one instance per SMBIOS record that an
// enumerator of the SMBIOS access library fills into a fixed buffer of the
// request, keyed by "DeviceID", the record's structure handle in decimal.
// A provider describes itself by a traits class:
//
//     struct Traits
//     {
//         typedef HM_X Provider;
//         typedef RecordType Record;              // has a Uint16 `handle`
//         static const unsigned char kCapacity;   // records per request
//         static const EmptyNames kEmptyNames;
//         static const MissingKey kMissingKey;
//         static int fetch(Provider&, Record*, unsigned char* count);
//         static void load(Provider&, CIMInstance*, Record*);
//     };
//
// "Failed" and "not found" from the library give an empty, completed
// answer; exceptions of IncludeQualifiers leave the handler uncompleted.
#ifndef ZYNPEG_RecordProvider_h
#define ZYNPEG_RecordProvider_h

#include "ProviderText.h"

#include "smbios_access.h"

#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/ResponseHandler.h>
#include <Pegasus/Provider/ProviderException.h>

PEGASUS_USING_PEGASUS;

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

template <typename Traits>
class RecordProvider
{
public:
    typedef typename Traits::Provider Provider;
    typedef typename Traits::Record Record;

    static void getInstance(Provider& provider,
                            const CIMObjectPath& instanceReference,
                            Boolean includeQualifiers,
                            InstanceResponseHandler& handler)
    {
        String key;
        if (!findDeviceId(instanceReference, key) &&
            Traits::kMissingKey == MissingKey::NoAnswer)
        {
            return;
        }
        Batch batch;
        if (!batch.fetch(provider, handler))
        {
            return;
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            if (String::equalNoCase(handleText(batch[i].handle), key))
            {
                handler.deliver(
                    buildInstance(provider, batch[i], includeQualifiers));
            }
        }
        handler.complete();
    }

    static void enumerateInstances(Provider& provider,
                                   Boolean includeQualifiers,
                                   InstanceResponseHandler& handler)
    {
        Batch batch;
        if (!batch.fetch(provider, handler))
        {
            return;
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            handler.deliver(
                buildInstance(provider, batch[i], includeQualifiers));
        }
        handler.complete();
    }

    static void enumerateInstanceNames(Provider& provider,
                                       ObjectPathResponseHandler& handler)
    {
        Batch batch;
        if (!batch.fetch(provider, handler))
        {
            return;
        }
        if (batch.size() == 0 && Traits::kEmptyNames == EmptyNames::NotFound)
        {
            throw CIMObjectNotFoundException(provider.getClassName());
        }
        for (Uint32 i = 0; i < batch.size(); i++)
        {
            CIMObjectPath path;
            path.set(String(provider.getClassName()) + ".DeviceID=\"" +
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
            _left = Traits::kCapacity;
            handler.processing();
            int status = Traits::fetch(provider, _records, &_left);
            if (status == SMBIOS_E_FAILED || status == SMBIOS_E_NOT_FOUND)
            {
                handler.complete();
                return false;
            }
            return true;
        }

        Uint32 size() const
        {
            return _left <= Traits::kCapacity ? Traits::kCapacity - _left : 0;
        }

        Record& operator[](Uint32 index) { return _records[index]; }

    private:
        Record _records[Traits::kCapacity];
        unsigned char _left = 0;
    };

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

    static CIMInstance buildInstance(Provider& provider, Record& record,
                                     Boolean includeQualifiers)
    {
        CIMInstance instance{CIMName(provider.getClassName())};
        Traits::load(provider, &instance, &record);
        if (includeQualifiers)
        {
            provider.IncludeQualifiers(instance);
        }
        return instance;
    }
};
}  // namespace ZYNPEG

#endif
