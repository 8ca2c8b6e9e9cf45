#include "adb_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim_adb {

std::string hex4(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04zx", value & 0xffff);
    return text;
}

bool send_all(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) return false;
        sent += std::size_t(written);
    }
    return true;
}

bool read_exact(int socket, std::size_t count, std::string& into) {
    into.clear();
    char buffer[4096];
    while (into.size() < count) {
        const ssize_t got = ::recv(socket, buffer, std::min(sizeof buffer, count - into.size()), 0);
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
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return socket;
    ::close(socket);
    return -1;
}

std::string shell_packet(char id, const std::string& payload) {
    std::string packet(1, id);
    for (int i = 0; i < 4; ++i) packet += char((payload.size() >> (8 * i)) & 0xff);
    return packet + payload;
}

int listen_loopback(int port, int backlog) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return -1;
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, backlog) == 0)
        return socket;
    ::close(socket);
    return -1;
}

}  // namespace sim_adb
