#include "android_sdk.h"

namespace veltrane {

AndroidSdk::AndroidSdk(const QString& root_folder, std::shared_ptr<SdkCaches> caches)
    : SdkTools(root_folder), caches_(std::move(caches)), server_(adb, caches_->protocols) {}

AndroidSdk::AndroidSdk(const AndroidSdk& other)
    : SdkTools(other), MemoryCheck(other), caches_(other.caches_), server_(other.server_) {}

}  // namespace veltrane
