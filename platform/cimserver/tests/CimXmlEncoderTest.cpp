// Tests of the response encoder: what the client parses.
#include "CimXmlEncoder.h"

#include <Pegasus/Common/XmlReader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace cimserver;
using namespace Pegasus;
using testing::HasSubstr;
using testing::Not;

TEST(CimXmlEncoder, ErrorsCarryCodeAndEscapedDescription)
{
    std::string body = CimXmlEncoder::encodeError("7<&\"", true, "GetInstance", CIM_ERR_NOT_FOUND,
                                                  "Test.Id=\"a&b\" <missing>");
    EXPECT_THAT(body, HasSubstr("<MESSAGE ID=\"7&lt;&amp;&quot;\" PROTOCOLVERSION=\"1.0\">"));
    EXPECT_THAT(body, HasSubstr("<IMETHODRESPONSE NAME=\"GetInstance\">"));
    EXPECT_THAT(body, HasSubstr("<ERROR CODE=\"6\" DESCRIPTION=\"CIM_ERR_NOT_FOUND: The requested "
                                "object could not be found: Test.Id=&quot;a&amp;b&quot; "
                                "&lt;missing&gt;\"/>"));
    XmlDocument parsed(body);  // well-formed

    // A message XML cannot carry leaves the standard text.
    body = CimXmlEncoder::encodeError("1", false, "Add", CIM_ERR_FAILED, "bad \x01 byte");
    EXPECT_THAT(body, HasSubstr("<METHODRESPONSE NAME=\"Add\">"));
    EXPECT_THAT(body, HasSubstr("DESCRIPTION=\"CIM_ERR_FAILED: A general error occurred"));
    EXPECT_THAT(body, Not(HasSubstr("byte")));
    XmlDocument parsedToo(body);
}

TEST(CimXmlEncoder, ResponsesOfEachKind)
{
    OperationRequest request;
    OperationResult result;

    request.operation = Operation::DeleteInstance;
    request.methodName = CIMName("DeleteInstance");
    std::string body = CimXmlEncoder::encodeResponse("9", request, result);
    EXPECT_THAT(body, HasSubstr("<IMETHODRESPONSE NAME=\"DeleteInstance\">\n</IMETHODRESPONSE>"));

    request.operation = Operation::EnumerateInstanceNames;
    request.methodName = CIMName("EnumerateInstanceNames");
    result.instanceNames.append(CIMObjectPath("Test_Sensor.DeviceID=\"s1\""));
    body = CimXmlEncoder::encodeResponse("9", request, result);
    EXPECT_THAT(body, HasSubstr("<IRETURNVALUE>\n<INSTANCENAME CLASSNAME=\"Test_Sensor\">"));
    XmlDocument parsed(body);

    // A method without a return value: no RETURNVALUE, but the output
    // parameters.
    request.operation = Operation::InvokeMethod;
    request.methodName = CIMName("Add");
    result.outParameters.append(CIMParamValue("Text", CIMValue(String("1+2=3"))));
    body = CimXmlEncoder::encodeResponse("9", request, result);
    EXPECT_THAT(body, HasSubstr("<METHODRESPONSE NAME=\"Add\">"));
    EXPECT_THAT(body, Not(HasSubstr("RETURNVALUE")));
    EXPECT_THAT(body, HasSubstr("<PARAMVALUE NAME=\"Text\" PARAMTYPE=\"string\">"));
    result.returnValue = CIMValue(Uint32(3));
    body = CimXmlEncoder::encodeResponse("9", request, result);
    EXPECT_THAT(body,
                HasSubstr("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>3</VALUE></RETURNVALUE>"));
}
