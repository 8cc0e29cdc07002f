// ResponseRecorder.h - response handlers that record what a provider did
// with them, for calling providers in-process.
//
//     InstanceRecorder handler;
//     provider.enumerateInstances(context, path, false, false, all, handler);
//     EXPECT_EQ(handler.calls(), "processing deliver deliver complete");
//     handler.instances[0] ...
#ifndef HWMONPROV_RESPONSE_RECORDER_H
#define HWMONPROV_RESPONSE_RECORDER_H

#include <Pegasus/Common/ResponseHandler.h>

#include <string>
#include <vector>

namespace hwmonprov_testing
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
}  // namespace hwmonprov_testing

#endif
