// CimXmlEncoder.cpp - response messages.
#include "CimXmlEncoder.h"

#include "Utf8.h"

#include <Pegasus/Common/Exception.h>
#include <Pegasus/Common/XmlWriter.h>

PEGASUS_USING_PEGASUS;

namespace cimserver
{

namespace
{
// Opens the message up to the response element; close() finishes it.
class ResponseMessage
{
public:
    ResponseMessage(const std::string& messageId, bool intrinsic, const std::string& methodName)
        : _intrinsic(intrinsic)
    {
        _out.reserve(4096);
        _out +=
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
            "<MESSAGE ID=\"";
        XmlWriter::appendEscaped(_out, pegString(messageId));
        _out += "\" PROTOCOLVERSION=\"1.0\">\n<SIMPLERSP>\n";
        _out += intrinsic ? "<IMETHODRESPONSE NAME=\"" : "<METHODRESPONSE NAME=\"";
        XmlWriter::appendEscaped(_out, pegString(methodName));
        _out += "\">\n";
    }

    std::string& body() { return _out; }

    std::string close()
    {
        _out += _intrinsic ? "</IMETHODRESPONSE>\n" : "</METHODRESPONSE>\n";
        _out += "</SIMPLERSP>\n</MESSAGE>\n</CIM>\n";
        return std::move(_out);
    }

private:
    bool _intrinsic;
    std::string _out;
};

// The IRETURNVALUE of an intrinsic operation.
void appendReturnValue(std::string& out, const OperationRequest& request,
                       const OperationResult& result)
{
    switch (request.operation)
    {
    case Operation::GetClass:
        XmlWriter::appendClassElement(out, result.cimClass);
        break;
    case Operation::EnumerateClasses:
        for (Uint32 i = 0; i < result.classes.size(); i++)
            XmlWriter::appendClassElement(out, result.classes[i]);
        break;
    case Operation::EnumerateClassNames:
        for (Uint32 i = 0; i < result.classNames.size(); i++)
            XmlWriter::appendClassNameElement(out, result.classNames[i]);
        break;
    case Operation::GetInstance:
        XmlWriter::appendInstanceElement(out, result.instance);
        break;
    case Operation::EnumerateInstances:
        for (Uint32 i = 0; i < result.instances.size(); i++)
            XmlWriter::appendValueNamedInstanceElement(out, result.instances[i]);
        break;
    case Operation::EnumerateInstanceNames:
        for (Uint32 i = 0; i < result.instanceNames.size(); i++)
            XmlWriter::appendInstanceNameElement(out, result.instanceNames[i]);
        break;
    case Operation::CreateInstance:
        XmlWriter::appendInstanceNameElement(out, result.createdName);
        break;
    case Operation::GetQualifier:
        XmlWriter::appendQualifierDeclElement(out, result.qualifier);
        break;
    case Operation::EnumerateQualifiers:
        for (Uint32 i = 0; i < result.qualifiers.size(); i++)
            XmlWriter::appendQualifierDeclElement(out, result.qualifiers[i]);
        break;
    case Operation::ModifyInstance:
    case Operation::DeleteInstance:
    case Operation::InvokeMethod:
        break;
    }
}

bool hasReturnValue(Operation operation)
{
    return operation != Operation::ModifyInstance && operation != Operation::DeleteInstance;
}
}  // namespace

std::string CimXmlEncoder::encodeResponse(const std::string& messageId,
                                          const OperationRequest& request,
                                          const OperationResult& result)
{
    bool intrinsic = request.operation != Operation::InvokeMethod;
    ResponseMessage message(messageId, intrinsic, utf8(request.methodName.getString()));
    std::string& out = message.body();
    if (!intrinsic)
    {
        if (result.returnValue)
            XmlWriter::appendReturnValueElement(out, *result.returnValue);
        for (Uint32 i = 0; i < result.outParameters.size(); i++)
            XmlWriter::appendParamValueElement(out, result.outParameters[i]);
    }
    else if (hasReturnValue(request.operation))
    {
        out += "<IRETURNVALUE>\n";
        appendReturnValue(out, request, result);
        out += "</IRETURNVALUE>\n";
    }
    return message.close();
}

String CimXmlEncoder::errorDescription(CIMStatusCode code, const String& message)
{
    String description = cimStatusCodeToString(code);
    if (message.size() > 0)
        description.append(String(": ") + message);
    return description;
}

std::string CimXmlEncoder::encodeError(const std::string& messageId, bool intrinsic,
                                       const std::string& methodName, CIMStatusCode code,
                                       const String& message)
{
    ResponseMessage response(messageId, intrinsic, methodName);
    std::string& out = response.body();
    out += "<ERROR CODE=\"" + std::to_string(int(code)) + "\" DESCRIPTION=\"";
    try
    {
        XmlWriter::appendEscaped(out, errorDescription(code, message));
    }
    catch (const Exception&)
    {
        // A message with a character XML cannot carry: the standard text
        // alone.
        out.erase(out.rfind('"') + 1);
        XmlWriter::appendEscaped(out, cimStatusCodeToString(code));
    }
    out += "\"/>\n";
    return response.close();
}

}  // namespace cimserver
