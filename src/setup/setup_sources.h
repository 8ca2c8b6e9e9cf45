// Where the setup downloads its two archives from, their digests, and the
// terms a user accepts before it runs.
#pragma once

#include <QString>

namespace veltrane {

// The Android SDK terms page; a build setting (VELTRANE_ANDROID_TERMS).
extern const char* const kAndroidTerms;

struct SetupSources {
    QString java_url;      // Java 21 runtime zip for this host; empty: none configured
    QString java_sha256;   // empty: not pinned
    QString tools_url;     // Android command-line tools zip for this host
    QString tools_sha256;  // 64 hexadecimal digits
};

// The build's settings; VELTRANE_JAVA_URL, VELTRANE_JAVA_SHA256,
// VELTRANE_TOOLS_URL and VELTRANE_TOOLS_SHA256 in the environment
// replace them (mirrors, tests).
SetupSources default_sources();

}  // namespace veltrane
