#include "setup_sources.h"

namespace veltrane {

const char* const kAndroidTerms = VELTRANE_ANDROID_TERMS;

namespace {

// The build's settings (CMake cache variables VELTRANE_ + the same name).
constexpr const char* kJavaUrl = VELTRANE_JAVA_URL;
constexpr const char* kJavaSha256 = VELTRANE_JAVA_SHA256;
constexpr const char* kToolsUrl = VELTRANE_TOOLS_URL;
constexpr const char* kToolsSha256 = VELTRANE_TOOLS_SHA256;

QString setting(const char* variable, const char* built_in) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built_in);
}

}  // namespace

SetupSources default_sources() {
    return {setting("VELTRANE_JAVA_URL", kJavaUrl), setting("VELTRANE_JAVA_SHA256", kJavaSha256),
            setting("VELTRANE_TOOLS_URL", kToolsUrl), setting("VELTRANE_TOOLS_SHA256", kToolsSha256)};
}

}  // namespace veltrane
