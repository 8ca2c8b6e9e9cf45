#include "device_transport.h"

#include "adb_socket.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace sim_adb {

namespace {

constexpr std::uint32_t command_of(const char (&name)[5]) {
    return std::uint32_t(name[0]) | std::uint32_t(name[1]) << 8 | std::uint32_t(name[2]) << 16 | std::uint32_t(name[3]) << 24;
}

constexpr std::uint32_t kConnect = command_of("CNXN");
constexpr std::uint32_t kOpen = command_of("OPEN");
constexpr std::uint32_t kOkay = command_of("OKAY");
constexpr std::uint32_t kWrite = command_of("WRTE");
constexpr std::uint32_t kClose = command_of("CLSE");
// The version that lets either side skip the checksum; a byte sum is sent anyway.
constexpr std::uint32_t kVersion = 0x01000001;
constexpr std::size_t kMaxData = 256 * 1024;
constexpr std::size_t kHeaderSize = 24;

struct Message {
    std::uint32_t command = 0, arg0 = 0, arg1 = 0;
    std::string data;
};

void put32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += char((value >> (8 * i)) & 0xff);
}

std::uint32_t get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

bool send_message(int socket, std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, const std::string& data = {}) {
    std::uint32_t sum = 0;
    for (const unsigned char byte : data) sum += byte;
    std::string bytes;
    for (const std::uint32_t word : {command, arg0, arg1, std::uint32_t(data.size()), sum, command ^ 0xffffffffu})
        put32(bytes, word);
    return send_all(socket, bytes + data);
}

bool read_message(int socket, Message& message) {
    std::string header;
    if (!read_exact(socket, kHeaderSize, header)) return false;
    message.command = get32(header, 0);
    message.arg0 = get32(header, 4);
    message.arg1 = get32(header, 8);
    const std::uint32_t length = get32(header, 12);
    if (get32(header, 20) != (message.command ^ 0xffffffffu) || length > kMaxData) return false;
    return read_exact(socket, length, message.data);
}

// The pieces of `bytes` that fit the server's WRTEs.
void split_into(std::deque<std::string>& writes, const std::string& bytes, std::size_t max_data) {
    for (std::size_t at = 0; at < bytes.size(); at += max_data) writes.push_back(bytes.substr(at, max_data));
}

// Nothing when the device refuses the service. adbd writes each shell
// protocol v2 packet on its own, so a short answer takes several WRTEs.
std::optional<std::deque<std::string>> writes_for(std::string service, const ShellAnswers& answers, std::size_t max_data) {
    if (!service.empty() && service.back() == '\0') service.pop_back();
    // "shell[,OPTION…]:COMMAND"; adb's own client adds options such as TERM=…
    const std::size_t colon = service.find(':');
    const std::string head = service.substr(0, colon == std::string::npos ? 0 : colon) + ',';
    if (head.rfind("shell,", 0) != 0) return std::nullopt;
    const bool is_v2 = head.find(",v2,") != std::string::npos;
    const Answer answer = answers(service.substr(colon + 1));
    if (!answer.refusal.empty()) return std::nullopt;
    std::deque<std::string> writes;
    if (!is_v2) {
        split_into(writes, answer.in_order, max_data);
        return writes;
    }
    if (!answer.output.empty()) split_into(writes, shell_packet(1, answer.output), max_data);
    if (!answer.errors.empty()) split_into(writes, shell_packet(2, answer.errors), max_data);
    split_into(writes, shell_packet(3, std::string(1, char(answer.exit_code & 0xff))), max_data);
    return writes;
}

// A stream the device opened: the server's id for it and what it has yet to write.
struct Stream {
    std::uint32_t remote = 0;
    std::deque<std::string> writes;
};

// The stream's next WRTE, or its CLSE once everything was written.
bool advance(int socket, std::map<std::uint32_t, Stream>& streams, std::uint32_t id) {
    Stream& stream = streams.at(id);
    if (stream.writes.empty()) {
        const std::uint32_t remote = stream.remote;
        streams.erase(id);
        return send_message(socket, kClose, id, remote);
    }
    const std::string data = std::move(stream.writes.front());
    stream.writes.pop_front();
    return send_message(socket, kWrite, id, stream.remote, data);
}

}  // namespace

void serve_transport(int socket, const std::string& banner, const ShellAnswers& answers) {
    std::map<std::uint32_t, Stream> streams;  // by the device's id
    std::uint32_t next_id = 1;
    std::size_t max_data = kMaxData;
    bool connected = true;
    for (Message message; connected && read_message(socket, message);) {
        if (message.command == kConnect) {
            if (message.arg1 > 0) max_data = std::min<std::size_t>(message.arg1, kMaxData);
            connected = send_message(socket, kConnect, kVersion, std::uint32_t(kMaxData), banner);
        } else if (message.command == kOpen) {
            auto writes = writes_for(message.data, answers, max_data);
            if (!writes) {
                connected = send_message(socket, kClose, 0, message.arg0);
                continue;
            }
            const std::uint32_t id = next_id++;
            streams[id] = Stream{message.arg0, std::move(*writes)};
            connected = send_message(socket, kOkay, id, message.arg0) && advance(socket, streams, id);
        } else if (message.command == kOkay) {
            if (streams.count(message.arg1)) connected = advance(socket, streams, message.arg1);
        } else if (message.command == kWrite) {
            // Standard input of a shell: taken and dropped.
            connected = send_message(socket, kOkay, message.arg1, message.arg0);
        } else if (message.command == kClose) {
            streams.erase(message.arg1);
        }
    }
    ::close(socket);
}

}  // namespace sim_adb
