/*
 * Ends a connection through Winsock's shutdown(), which needs WSAStartup to have run.
 */
#include "sockets.h"

#include <winsock2.h>

namespace veltrane::platform {

bool shutdown_socket(std::intptr_t descriptor) { return ::shutdown(SOCKET(descriptor), SD_BOTH) == 0; }

}  // namespace veltrane::platform
