#include "setup_sources.h"

namespace veltrane {

const char* const ANDROID_TERMS = VELTRANE_ANDROID_TERMS;

namespace {

// The build's settings (CMake cache variables VELTRANE_ + the same name).
constexpr const char* JAVA_URL = VELTRANE_JAVA_URL;
constexpr const char* JAVA_SHA256 = VELTRANE_JAVA_SHA256;
constexpr const char* TOOLS_URL = VELTRANE_TOOLS_URL;
constexpr const char* TOOLS_SHA256 = VELTRANE_TOOLS_SHA256;

QString setting(const char* variable, const char* built_in) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built_in);
}

}  // namespace

SetupSources default_sources() {
    return {setting("VELTRANE_JAVA_URL", JAVA_URL), setting("VELTRANE_JAVA_SHA256", JAVA_SHA256),
            setting("VELTRANE_TOOLS_URL", TOOLS_URL), setting("VELTRANE_TOOLS_SHA256", TOOLS_SHA256)};
}

}  // namespace veltrane
