// What the SDK handles of one program keep from one job to the next: the
// AVD names each emulator listed, and the emulators' process samples. The
// window makes one for all its jobs, which each make a handle of their own.
#pragma once

#include "avd_list_cache.h"
#include "launch_watch.h"

namespace veltrane {

struct SdkCaches {
    AvdListCache avd_lists;
    UsageMeter usage;
};

}  // namespace veltrane
