/*
 * Makes a refresh's network requests on plain blocking sockets and counts the devices that
 * answered them all. raw_look() reads adb's device list, then gives each online serial a thread,
 * which opens a new Link for its console session, for the optional features request and for the
 * shell command, in that order. The threads share an atomic counter, which is read after they are
 * joined.
 */
#include "raw_look.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// A connection to a loopback port, read through a buffer of its own.
class Link {
public:
    // A failed socket or connect leaves fd_ at -1, which send() and fill() check, so callers need
    // no test of their own: their first exchange fails.
    explicit Link(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool send(const std::string& bytes) const {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE that would end the process.
        for (std::size_t sent = 0; fd_ >= 0 && sent < bytes.size();) {
            const ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) return false;
            sent += std::size_t(written);
        }
        return fd_ >= 0;
    }
    // Bytes past `count` stay buffered for the next read, as one recv may bring several packets. A
    // count of 0 gives an empty string, not a failure.
    std::optional<std::string> read(std::size_t count) {
        while (buffered_.size() < count)
            if (!fill()) return std::nullopt;
        std::string bytes = buffered_.substr(0, count);
        buffered_.erase(0, count);
        return bytes;
    }
    // The console's lines up to its closing "OK"; nothing for a "KO: …" or a close.
    std::optional<std::vector<std::string>> reply() {
        // A line split across two receives waits in buffered_ until its line end arrives. The
        // closing OK is part of the result, which console_name() relies on.
        std::vector<std::string> lines;
        for (;;) {
            const std::size_t end = buffered_.find("\r\n");
            if (end == std::string::npos) {
                if (!fill()) return std::nullopt;
                continue;
            }
            lines.push_back(buffered_.substr(0, end));
            buffered_.erase(0, end + 2);
            if (lines.back() == "OK") return lines;
            if (lines.back().rfind("KO:", 0) == 0) return std::nullopt;
        }
    }

private:
    bool fill() {
        char chunk[4096];
        const ssize_t got = fd_ < 0 ? -1 : ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffered_.append(chunk, std::size_t(got));
        return true;
    }

    int fd_;
    std::string buffered_;
};

// Four hex digits of length go before the service: "host:devices" has 12 characters and becomes
// "000chost:devices".
std::string request(const std::string& service) {
    char length[8];
    std::snprintf(length, sizeof length, "%04zx", service.size());
    return length + service;
}

bool okay(Link& link) { return link.read(4) == std::optional<std::string>("OKAY"); }

// A host request's answer: OKAY and a length-prefixed text.
std::optional<std::string> host_request(int adb_port, const std::string& service) {
    Link link(adb_port);
    if (!link.send(request(service)) || !okay(link)) return std::nullopt;
    const auto length = link.read(4);
    return length ? link.read(std::strtoul(length->c_str(), nullptr, 16)) : std::nullopt;
}

bool console_name(int port, const std::string& token) {
    Link link(port);
    const auto banner = link.reply();
    if (!banner) return false;
    bool asks = false;
    for (const std::string& line : *banner) asks = asks || line.find("Authentication required") != std::string::npos;
    // Both commands go out in one write, which saves a round trip; the replies come in order, so
    // that of auth must be taken off before the name's.
    if (!link.send((asks ? "auth " + token + "\r\n" : std::string()) + "avd name\r\n")) return false;
    if (asks && !link.reply()) return false;
    const auto name = link.reply();
    // The last line is OK, so a reply of one line holds no name.
    return name && name->size() > 1 && !name->front().empty();
}

// Shell protocol v2: packets of an id byte, a length and the bytes, until the exit packet.
bool shell(int adb_port, const std::string& serial, const std::string& command) {
    Link link(adb_port);
    // The transport request ties this connection to the device, so the shell request must follow
    // on the same Link.
    if (!link.send(request("host:transport:" + serial)) || !okay(link)) return false;
    if (!link.send(request("shell,v2,raw:" + command)) || !okay(link)) return false;
    for (;;) {
        const auto header = link.read(5);
        if (!header) return false;
        std::uint32_t length = 0;
        // The length is little-endian after the id byte: 2c 01 00 00 gives 300. The cast keeps
        // bytes from 0x80 up from being sign-extended.
        for (int i = 4; i >= 1; --i) length = length << 8 | static_cast<unsigned char>((*header)[std::size_t(i)]);
        // The payload is read before the id is tested, which keeps the next header aligned. Id 3
        // ends the exchange whatever exit status it carries.
        if (!link.read(length)) return false;
        if ((*header)[0] == 3) return true;
    }
}

}  // namespace

RawLook raw_look(int adb_port, const std::string& token, bool features, const std::string& command) {
    RawLook look;
    const auto listing = host_request(adb_port, "host:devices");
    look.server_connections = 1;
    if (!listing) return look;
    std::vector<std::string> serials;
    std::istringstream lines(*listing);
    for (std::string serial, state; lines >> serial >> state;)
        if (state == "device") serials.push_back(serial);
    look.devices = int(serials.size());
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (const std::string& serial : serials)
        threads.emplace_back([&, serial] {
            // The console port follows the dash: "emulator-5554" gives 5554.
            const int port = std::atoi(serial.c_str() + serial.find('-') + 1);
            // The console and features results are both gathered before the test, so a failed
            // console session does not skip the features request.
            const bool named = console_name(port, token);
            const bool known = !features || host_request(adb_port, "host-serial:" + serial + ":features").has_value();
            if (named && known && shell(adb_port, serial, command)) ++answered;
        });
    for (std::thread& thread : threads) thread.join();
    look.answered = answered;
    // These counts are derived from the number of devices, not tallied: 4 devices with features
    // give 4 sessions and 1 + 4 x 2 = 9 server connections.
    look.console_sessions = look.devices;
    look.server_connections += look.devices * (features ? 2 : 1);
    return look;
}
