/*
 * Ends a connection through POSIX shutdown(), whose descriptors are plain ints.
 */
#include "sockets.h"

#include <sys/socket.h>

namespace veltrane::platform {

bool shutdown_socket(std::intptr_t descriptor) { return ::shutdown(int(descriptor), SHUT_RDWR) == 0; }

}  // namespace veltrane::platform
