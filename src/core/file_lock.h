// Taking the lock file beside a shared file while other programs take turns
// with it.
#pragma once

#include <QLockFile>

namespace veltrane {

// Tries the lock every few milliseconds until `patience_ms` has passed.
// QLockFile's own wait doubles its sleep between tries, up to seconds, so
// among many programs saving at once one could sleep through its patience
// while the others took their turns.
bool take_lock(QLockFile& lock, int patience_ms);

}  // namespace veltrane
