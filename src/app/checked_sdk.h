// The SDK as a job thread uses it.
#pragma once

#include "android_sdk.h"

// A handle on the SDK: raises when its tools are missing.
veltrane::AndroidSdk checked_sdk(const QString& root);
