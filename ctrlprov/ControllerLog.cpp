#include "ControllerLog.h"

#include <syslog.h>

#include <atomic>

PEGASUS_NAMESPACE_BEGIN

namespace
{
void systemLog(int priority, const char* message)
{
    syslog(priority, "%s", message);
}

std::atomic<ControllerLogSink> currentSink{systemLog};
}  // namespace

ControllerLogSink setControllerLogSink(ControllerLogSink sink)
{
    return currentSink.exchange(sink != nullptr ? sink : systemLog);
}

void controllerLogError(const char* message)
{
    currentSink.load()(LOG_ERR, message);
}

PEGASUS_NAMESPACE_END
