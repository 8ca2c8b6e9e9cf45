// The SDK as a job thread uses it.
#pragma once

#include "android_sdk.h"

#include <memory>

// A handle on the SDK: raises when its tools are missing. The window's
// handles share its `caches` from one job to the next.
veltrane::AndroidSdk checked_sdk(const QString& root,
                                 std::shared_ptr<veltrane::SdkCaches> caches = std::make_shared<veltrane::SdkCaches>());
