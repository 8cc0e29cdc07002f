// ResponseCollectors.h - the response handlers the server gives providers:
// they keep what a provider delivers for the dispatcher to answer with.
//
// A provider that returns without calling complete() is answered with
// what it delivered, as if it had completed; completed() lets the server
// log it. Delivering is safe from several threads.
#ifndef CIMSERVER_RESPONSECOLLECTORS_H
#define CIMSERVER_RESPONSECOLLECTORS_H

#include <Pegasus/Common/ResponseHandler.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace cimserver
{

// processing() and complete() for every collector.
template<class Handler>
class Collector : public Handler
{
public:
    void processing() override {}
    void complete() override { _complete = true; }
    bool completed() const { return _complete; }

protected:
    std::mutex _mutex;

private:
    std::atomic<bool> _complete{false};
};

class InstanceCollector : public Collector<Pegasus::InstanceResponseHandler>
{
public:
    using InstanceResponseHandler::deliver;
    void deliver(const Pegasus::CIMInstance& instance) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _instances.append(instance);
    }
    const Pegasus::Array<Pegasus::CIMInstance>& instances() const { return _instances; }

private:
    Pegasus::Array<Pegasus::CIMInstance> _instances;
};

class ObjectPathCollector : public Collector<Pegasus::ObjectPathResponseHandler>
{
public:
    using ObjectPathResponseHandler::deliver;
    void deliver(const Pegasus::CIMObjectPath& path) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _paths.append(path);
    }
    const Pegasus::Array<Pegasus::CIMObjectPath>& paths() const { return _paths; }

private:
    Pegasus::Array<Pegasus::CIMObjectPath> _paths;
};

class MethodResultCollector : public Collector<Pegasus::MethodResultResponseHandler>
{
public:
    using MethodResultResponseHandler::deliverParamValue;
    void deliverParamValue(const Pegasus::CIMParamValue& value) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _outParameters.append(value);
    }
    // The last return value delivered counts.
    void deliver(const Pegasus::CIMValue& returnValue) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _returnValue = returnValue;
    }
    // None when the provider delivered no return value.
    const std::optional<Pegasus::CIMValue>& returnValue() const { return _returnValue; }
    const Pegasus::Array<Pegasus::CIMParamValue>& outParameters() const { return _outParameters; }

private:
    std::optional<Pegasus::CIMValue> _returnValue;
    Pegasus::Array<Pegasus::CIMParamValue> _outParameters;
};

// For operations that return nothing (modify, delete).
class CompletionCollector : public Collector<Pegasus::ResponseHandler>
{
};

}  // namespace cimserver

#endif
