// ResponseRecorder.h - response handlers that record what a provider did
// with them, for calling providers in-process, and a plain form of an
// instance's properties to compare with.
//
//     provider_testing::InstanceRecorder handler;
//     provider.enumerateInstances(context, path, false, false, all, handler);
//     EXPECT_EQ(handler.calls(), "processing deliver deliver complete");
//     EXPECT_EQ(handler.calls(), provider_testing::responseCalls(2));
//     EXPECT_EQ(provider_testing::valueOf(handler.instances[0], "Name"), "eth0");
#ifndef PEGASUS_TESTING_RESPONSE_RECORDER_H
#define PEGASUS_TESTING_RESPONSE_RECORDER_H

#include <Pegasus/Common/CIMInstance.h>
#include <Pegasus/Common/CIMObjectPath.h>
#include <Pegasus/Common/ResponseHandler.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace provider_testing
{
using namespace Pegasus;

// The calls a provider made, in order: "processing", "deliver",
// "complete", joined by single spaces ("" when it made none).
template <typename Handler>
class Recording : public Handler
{
public:
    void processing() override { record("processing"); }
    void complete() override { record("complete"); }

    const std::string& calls() const { return _calls; }

protected:
    void record(const char* call)
    {
        if (!_calls.empty())
            _calls += ' ';
        _calls += call;
    }

private:
    std::string _calls;
};

class InstanceRecorder : public Recording<InstanceResponseHandler>
{
public:
    using InstanceResponseHandler::deliver;
    void deliver(const CIMInstance& instance) override
    {
        record("deliver");
        instances.push_back(instance);
    }

    std::vector<CIMInstance> instances;
};

class PathRecorder : public Recording<ObjectPathResponseHandler>
{
public:
    using ObjectPathResponseHandler::deliver;
    void deliver(const CIMObjectPath& path) override
    {
        record("deliver");
        paths.push_back(path);
    }

    std::vector<CIMObjectPath> paths;
};

class MethodRecorder : public Recording<MethodResultResponseHandler>
{
public:
    using MethodResultResponseHandler::deliver;
    using MethodResultResponseHandler::deliverParamValue;
    void deliver(const CIMValue& value) override
    {
        record("deliver");
        returnValues.push_back(value);
    }
    void deliverParamValue(const CIMParamValue& value) override
    {
        record("deliverParamValue");
        outParameters.push_back(value);
    }

    std::vector<CIMValue> returnValues;
    std::vector<CIMParamValue> outParameters;
};

class PlainRecorder : public Recording<ResponseHandler>
{
};

// The calls of a whole response with `n` deliveries.
inline std::string responseCalls(size_t n)
{
    std::string calls = "processing";
    for (size_t i = 0; i < n; i++)
        calls += " deliver";
    return calls + " complete";
}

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

inline std::string text(const String& s)
{
    return std::string(static_cast<const char*>(s.getCString()));
}

// The instance's properties in order.
inline std::vector<Property> propertiesOf(const CIMConstInstance& instance)
{
    std::vector<Property> properties;
    for (Uint32 i = 0; i < instance.getPropertyCount(); i++)
    {
        CIMConstProperty p = instance.getProperty(i);
        std::string type = cimTypeToString(p.getType());
        if (p.isArray())
            type += "[]";
        properties.push_back({text(p.getName().getString()), type, text(p.getValue().toString())});
    }
    return properties;
}

// The value text of one property; "<missing>" when there is none.
inline std::string valueOf(const CIMConstInstance& instance, const char* name)
{
    Uint32 i = instance.findProperty(name);
    if (i == PEG_NOT_FOUND)
        return "<missing>";
    return text(instance.getProperty(i).getValue().toString());
}
}  // namespace provider_testing

#endif
