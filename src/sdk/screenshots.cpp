#include "screenshots.h"

#include "sdk_tools.h"
#include "tool_calls.h"
#include "veltrane_error.h"

namespace veltrane {

namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

Screenshots::Screenshots(const SdkTools& tools) : server_(tools.adb) {}

QByteArray Screenshots::take(const QString& name, const QString& serial) const {
    const tool_calls::ServerExec call = tool_calls::screenshot();
    QByteArray picture;
    try {
        picture = server_.exec(serial, call.command, call.time_limit, call.largest);
    } catch (const VeltraneError& error) {
        if (error.interrupted()) throw;
        throw VeltraneError(tr("Could not take a screenshot of %1. %2").arg(name, error.message()));
    }
    if (!picture.startsWith(kPngSignature))
        throw VeltraneError(tr("Could not take a screenshot of %1: the device did not answer with a picture.").arg(name));
    return picture;
}

}  // namespace veltrane
