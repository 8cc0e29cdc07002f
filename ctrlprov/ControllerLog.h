// ControllerLog.h - where the controller providers write their collection
// failures: the system log by default, a replaceable sink for tests.
#ifndef ControllerLog_h
#define ControllerLog_h

#include <Pegasus/Common/Config.h>

PEGASUS_NAMESPACE_BEGIN

// Receives one message and its syslog priority.
typedef void (*ControllerLogSink)(int priority, const char* message);

// Installs `sink` (null: the system log) and returns the previous one.
ControllerLogSink setControllerLogSink(ControllerLogSink sink);

// Writes `message` at LOG_ERR through the current sink.
void controllerLogError(const char* message);

PEGASUS_NAMESPACE_END

#endif
