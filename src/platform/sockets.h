// Sockets that Qt owns, ended from another thread than their own.
#pragma once

#include <cstdint>

namespace veltrane::platform {

// Shuts both directions of the connected socket down, so that a wait on it
// in another thread returns at once; the socket stays open for its owner to
// close. Safe from any thread. False when the system refused.
bool shutdown_socket(std::intptr_t descriptor);

}  // namespace veltrane::platform
