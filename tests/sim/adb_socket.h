// adb's smart-socket framing in plain C++, for the simulated client and
// server: four hex digits of length, then the bytes.
#pragma once

#include <string>

namespace sim_adb {

std::string hex4(std::size_t value);
// The whole text, or false once the peer is gone.
bool send_all(int socket, const std::string& bytes);
bool read_exact(int socket, std::size_t count, std::string& into);
// A length-prefixed block: a request, or the text after OKAY or FAIL.
bool read_block(int socket, std::string& into);
std::string block(const std::string& text);
// A connection to 127.0.0.1:port, or -1 when nothing listens there.
int connect_loopback(int port);
// A socket listening on 127.0.0.1:port (past TIME_WAIT), or -1.
int listen_loopback(int port, int backlog);

// Socket calls that differ between POSIX and Winsock.
void close_socket(int socket);
// Whether the socket has input (or its peer closed) within the time.
bool wait_readable(int socket, int timeout_ms);
void set_receive_timeout(int socket, int seconds);

// Shell protocol v2: one packet of the given id (1 stdout, 2 stderr, 3 exit).
std::string shell_packet(char id, const std::string& payload);

}  // namespace sim_adb
