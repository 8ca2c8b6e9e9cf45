// What a running simulated emulator costs its host: guest memory that stays
// resident and CPU time, so that the window's columns and the pacing by free
// memory see a real load.
#pragma once

#include <thread>

namespace sim {

// Allocates `mebibytes` MiB and writes every page, so that the resident set
// grows by as much, for the rest of the process.
void hold_guest_memory(int mebibytes);

// Keeps about `percent` % of one core busy until the returned thread is
// destroyed; no thread for 0 or less.
std::jthread spin_cpu(int percent);

}  // namespace sim
