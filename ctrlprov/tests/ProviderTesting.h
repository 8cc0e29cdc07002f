// ProviderTesting.h - response handlers that record what a provider hands
// back, and a plain form of an instance's properties to compare with.
#ifndef ProviderTesting_h
#define ProviderTesting_h

#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/ResponseHandler.h>

#include <ostream>
#include <string>
#include <vector>

namespace provider_testing
{
// One property as name, CIM type and value text (CIMValue::toString).
struct Property
{
    std::string name;
    std::string type;
    std::string value;

    bool operator==(const Property& other) const
    {
        return name == other.name && type == other.type && value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Property& p)
{
    return os << p.name << " (" << p.type << ") = \"" << p.value << "\"";
}

inline std::string text(const Pegasus::String& s)
{
    return std::string(static_cast<const char*>(s.getCString()));
}

// The instance's properties in order.
inline std::vector<Property> propertiesOf(const Pegasus::CIMConstInstance& instance)
{
    std::vector<Property> properties;
    for (Pegasus::Uint32 i = 0; i < instance.getPropertyCount(); i++)
    {
        Pegasus::CIMConstProperty p = instance.getProperty(i);
        std::string type = Pegasus::cimTypeToString(p.getType());
        if (p.isArray())
            type += "[]";
        properties.push_back({text(p.getName().getString()), type, text(p.getValue().toString())});
    }
    return properties;
}

// The value text of one property; "<missing>" when there is none.
inline std::string valueOf(const Pegasus::CIMConstInstance& instance, const char* name)
{
    Pegasus::Uint32 i = instance.findProperty(name);
    if (i == PEG_NOT_FOUND)
        return "<missing>";
    return text(instance.getProperty(i).getValue().toString());
}

// Records the calls in order: "processing", "deliver", "complete".
class InstanceRecorder : public Pegasus::InstanceResponseHandler
{
public:
    void processing() override { calls.push_back("processing"); }
    void complete() override { calls.push_back("complete"); }
    void deliver(const Pegasus::CIMInstance& instance) override
    {
        calls.push_back("deliver");
        instances.push_back(instance);
    }
    using Pegasus::InstanceResponseHandler::deliver;

    std::vector<std::string> calls;
    std::vector<Pegasus::CIMInstance> instances;
};

class PathRecorder : public Pegasus::ObjectPathResponseHandler
{
public:
    void processing() override { calls.push_back("processing"); }
    void complete() override { calls.push_back("complete"); }
    void deliver(const Pegasus::CIMObjectPath& path) override
    {
        calls.push_back("deliver");
        paths.push_back(path);
    }
    using Pegasus::ObjectPathResponseHandler::deliver;

    std::vector<std::string> calls;
    std::vector<Pegasus::CIMObjectPath> paths;
};

class PlainRecorder : public Pegasus::ResponseHandler
{
public:
    void processing() override { calls.push_back("processing"); }
    void complete() override { calls.push_back("complete"); }
    std::vector<std::string> calls;
};

// The calls of a response with `n` deliveries.
inline std::vector<std::string> responseCalls(size_t n)
{
    std::vector<std::string> calls{"processing"};
    calls.insert(calls.end(), n, "deliver");
    calls.push_back("complete");
    return calls;
}
}  // namespace provider_testing

#endif
