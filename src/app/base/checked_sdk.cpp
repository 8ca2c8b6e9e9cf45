/*
 * Hands out the handle only after check() has passed, so its exception reaches the caller instead.
 */
#include "base/checked_sdk.h"

veltrane::AndroidSdk checked_sdk(const QString& root, std::shared_ptr<veltrane::SdkCaches> caches) {
    veltrane::AndroidSdk sdk(root, std::move(caches));
    sdk.check();
    return sdk;
}
