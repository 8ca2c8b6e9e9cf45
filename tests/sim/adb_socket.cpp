#include "adb_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim_adb {

#ifdef _WIN32
namespace {
// Winsock is started once per process, before any socket.
const bool winsock_started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
constexpr int MSG_NOSIGNAL = 0;
using ssize_t = int;
}  // namespace

void close_socket(int socket) { ::closesocket(SOCKET(socket)); }

bool wait_readable(int socket, int timeout_ms) {
    WSAPOLLFD watch{SOCKET(socket), POLLIN, 0};
    return ::WSAPoll(&watch, 1, timeout_ms) != 0;
}

void set_receive_timeout(int socket, int seconds) {
    const DWORD limit = DWORD(seconds) * 1000;
    ::setsockopt(SOCKET(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}
#else
void close_socket(int socket) { ::close(socket); }

bool wait_readable(int socket, int timeout_ms) {
    pollfd watch{socket, POLLIN, 0};
    return ::poll(&watch, 1, timeout_ms) != 0;
}

void set_receive_timeout(int socket, int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}
#endif

std::string hex4(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04zx", value & 0xffff);
    return text;
}

bool send_all(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t written = ::send(socket, bytes.data() + sent, int(bytes.size() - sent), MSG_NOSIGNAL);
        if (written <= 0) return false;
        sent += std::size_t(written);
    }
    return true;
}

bool read_exact(int socket, std::size_t count, std::string& into) {
    into.clear();
    char buffer[4096];
    while (into.size() < count) {
        const ssize_t got = ::recv(socket, buffer, int(std::min(sizeof buffer, count - into.size())), 0);
        if (got <= 0) return false;
        into.append(buffer, std::size_t(got));
    }
    return true;
}

bool read_block(int socket, std::string& into) {
    std::string length;
    if (!read_exact(socket, 4, length)) return false;
    char* end = nullptr;
    const unsigned long size = std::strtoul(length.c_str(), &end, 16);
    return end == length.c_str() + 4 && read_exact(socket, size, into);
}

std::string block(const std::string& text) { return hex4(text.size()) + text; }

int connect_loopback(int port) {
    const int socket = int(::socket(AF_INET, SOCK_STREAM, 0));
    if (socket < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return socket;
    close_socket(socket);
    return -1;
}

std::string shell_packet(char id, const std::string& payload) {
    std::string packet(1, id);
    for (int i = 0; i < 4; ++i) packet += char((payload.size() >> (8 * i)) & 0xff);
    return packet + payload;
}

int listen_loopback(int port, int backlog) {
    const int socket = int(::socket(AF_INET, SOCK_STREAM, 0));
    if (socket < 0) return -1;
#ifndef _WIN32
    // On Windows this would let two servers share the port.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, backlog) == 0)
        return socket;
    close_socket(socket);
    return -1;
}

}  // namespace sim_adb
