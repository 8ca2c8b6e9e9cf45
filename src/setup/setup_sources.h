// Where the setup downloads its two archives from, their digests, and the
// terms a user accepts before it runs.
#pragma once

#include <QString>

namespace veltrane {

// The build's settings (CMake cache variables VELTRANE_ + the same name).
extern const char* const JAVA_URL;       // Java 21 runtime zip for this host; empty: none configured
extern const char* const JAVA_SHA256;    // empty: not pinned
extern const char* const TOOLS_URL;      // Android command-line tools zip for this host
extern const char* const TOOLS_SHA256;   // 64 hexadecimal digits
extern const char* const ANDROID_TERMS;  // the Android SDK terms page

struct SetupSources {
    QString java_url;
    QString java_sha256;
    QString tools_url;
    QString tools_sha256;
};

// The build's settings; VELTRANE_JAVA_URL, VELTRANE_JAVA_SHA256,
// VELTRANE_TOOLS_URL and VELTRANE_TOOLS_SHA256 in the environment
// replace them (mirrors, tests).
SetupSources default_sources();

}  // namespace veltrane
