// What a running simulated emulator costs its host: guest memory that stays
// resident and CPU time, so that the window's columns and the pacing by free
// memory see a real load.
#pragma once

#include <thread>
#include <vector>

namespace sim {

// Allocates `mebibytes` MiB and writes every page, so that the resident set
// grows by as much, for the rest of the process.
void hold_guest_memory(int mebibytes);

// Keeps about `percent` % of one core busy until the returned thread is
// destroyed; no thread for 0 or less.
std::jthread spin_cpu(int percent);

// `count` threads that wait until they are destroyed, as the real engine
// keeps dozens (its processors', its devices', its services').
std::vector<std::jthread> idle_threads(int count);

}  // namespace sim
