// CimXmlEncoder.h - operation results and errors as CIM-XML response
// messages (DMTF DSP0201).
#ifndef CIMSERVER_CIMXMLENCODER_H
#define CIMSERVER_CIMXMLENCODER_H

#include "Operation.h"

#include <Pegasus/Common/CIMStatusCode.h>
#include <Pegasus/Common/String.h>

#include <string>

namespace cimserver
{

class CimXmlEncoder
{
public:
    // The response to request: IMETHODRESPONSE with the IRETURNVALUE of
    // the operation, or METHODRESPONSE with the return value and output
    // parameters. Throws Pegasus::Exception when a result holds text that
    // XML cannot carry.
    static std::string encodeResponse(const std::string& messageId, const OperationRequest& request,
                                      const OperationResult& result);

    // An ERROR response to the call named methodName. The description is
    // the status code's name and standard text, followed by message when
    // there is one.
    static std::string encodeError(const std::string& messageId, bool intrinsic,
                                   const std::string& methodName, Pegasus::CIMStatusCode code,
                                   const Pegasus::String& message);

    // The DESCRIPTION of an ERROR element.
    static Pegasus::String errorDescription(Pegasus::CIMStatusCode code,
                                            const Pegasus::String& message);
};

}  // namespace cimserver

#endif
