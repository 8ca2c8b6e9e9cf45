#include "setup_sources.h"

namespace veltrane {

namespace {

QString setting(const char* variable, const char* built_in) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built_in);
}

}  // namespace

SetupSources default_sources() {
    return {setting("VELTRANE_JAVA_URL", VELTRANE_JAVA_URL), setting("VELTRANE_JAVA_SHA256", VELTRANE_JAVA_SHA256),
            setting("VELTRANE_TOOLS_URL", VELTRANE_TOOLS_URL), setting("VELTRANE_TOOLS_SHA256", VELTRANE_TOOLS_SHA256)};
}

}  // namespace veltrane
