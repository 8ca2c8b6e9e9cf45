#include "ports.h"

#include <winsock2.h>

namespace veltrane::platform {

namespace {

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        ready = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUser() {
        if (ready) ::WSACleanup();
    }
    bool ready = false;
};

SOCKET bind_loopback(int port) {
    SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(handle);
        return INVALID_SOCKET;
    }
    return handle;
}

}  // namespace

bool loopback_pair_free(int port) {
    WinsockUser winsock;
    if (!winsock.ready) return false;
    const SOCKET console = bind_loopback(port);
    const SOCKET adb = console != INVALID_SOCKET ? bind_loopback(port + 1) : INVALID_SOCKET;
    if (console != INVALID_SOCKET) ::closesocket(console);
    if (adb != INVALID_SOCKET) ::closesocket(adb);
    return console != INVALID_SOCKET && adb != INVALID_SOCKET;
}

}  // namespace veltrane::platform
