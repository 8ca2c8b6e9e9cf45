// The simulated adb client, in plain C++ so that a call costs little more
// than a process start, as the real adb client does: benchmarks then measure
// the driver, not the simulator. As the real client, it asks the server
// (adb_daemon.h) for everything but "emu", starting the server when its
// port does not answer; "emu" goes straight to the emulator's console.
#include "adb_daemon.h"
#include "adb_guest.h"
#include "adb_socket.h"
#include "adb_state.h"

#ifdef _WIN32
#include <winsock2.h>
#include <shlobj.h>
#else
#include <sys/socket.h>
#endif

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace sim_adb;

namespace {

int say(FILE* stream, const std::string& text, int code) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    return code;
}

int fail(const std::string& message, int code = 1) { return say(stderr, message + "\n", code); }

// ~/.emulator_console_auth_token as "auth TOKEN\n", or nothing when it is
// missing or blank. On Windows home is the account's profile folder, as
// adb and the emulator find it, whatever USERPROFILE says.
std::string auth_command() {
#ifdef _WIN32
    wchar_t home[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, home))) return {};
#else
    const char* home = std::getenv("HOME");
    if (!home) return {};
#endif
    std::ifstream file(fs::path(home) / ".emulator_console_auth_token");
    const std::string token = trim(std::string(std::istreambuf_iterator<char>(file), {}));
    return token.empty() ? std::string() : "auth " + token + "\n";
}

// As adb's emu command: straight to the console port named by the serial,
// without the server; authenticate, send the command and "quit", read
// until the console closes, and print what follows its first two "OK"
// lines (the banner's and the authentication's). Exit 0 whatever it said.
int console(int port, const std::string& command) {
    const std::string refused = "error: could not connect to TCP port " + std::to_string(port) + ": Connection refused";
    const int socket = connect_loopback(port);
    if (socket < 0) return fail(refused);
    if (!send_all(socket, auth_command() + command + "\nquit\n"))
        return fail(std::string("error: cannot write to emulator: ") + std::strerror(errno));
    set_receive_timeout(socket, 5);
    std::string answer;
    char buffer[4096];
    for (int read; (read = int(::recv(socket, buffer, sizeof buffer, 0))) > 0;) answer.append(buffer, std::size_t(read));
    close_socket(socket);
    std::size_t start = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t found = answer.find("OK\r\n", start);
        if (found == std::string::npos) break;
        start = found + 4;
    }
    return say(stdout, answer.substr(start), 0);
}

// Injected faults of the name query, by the AVD's options; otherwise the
// console answers.
int emu(int port, const Options& options, const std::vector<std::string>& command) {
    const std::string words = joined(command, " ");
    if (words == "avd name") {
        const std::string mode = options.text("name_query", "console");
        if (mode == "empty") return 0;
        if (mode == "ok_only") return say(stdout, "OK\r\n", 0);
        if (mode == "fail") return fail("error: could not connect to TCP port " + std::to_string(port) + ": Connection refused");
    }
    return console(port, words);
}

// A connection to the server with the service asked: OKAY, or FAIL's message
// in `refusal`.
int open_service(const std::string& service, std::string& refusal, int socket = -1) {
    if (socket < 0) socket = connect_loopback(server_port());
    std::string status;
    if (socket < 0 || !send_all(socket, block(service)) || !read_exact(socket, 4, status)) {
        refusal = "cannot connect to daemon";
        return socket;
    }
    if (status != "OKAY" && !read_block(socket, refusal)) refusal = "protocol fault";
    return socket;
}

int kill_server() {
    std::string refusal;
    const int socket = open_service("host:kill", refusal);
    if (socket >= 0) close_socket(socket);
    // As adb, return once the port is free again.
    for (int waited = 0; waited < 3000; waited += 10) {
        const int probe = connect_loopback(server_port());
        if (probe < 0) break;
        close_socket(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code ignored;
    fs::remove(server_file(), ignored);
    return 0;
}

int devices() {
    std::string refusal, listing;
    const int socket = open_service("host:devices", refusal);
    const bool read = refusal.empty() && read_block(socket, listing);
    if (socket >= 0) close_socket(socket);
    if (!read) return fail("error: " + (refusal.empty() ? std::string("protocol fault") : refusal));
    return say(stdout, "List of devices attached\n" + listing + "\n", 0);
}

// The command through shell protocol v2: its output and errors as the
// device wrote them, and its exit code.
int remote_shell(int socket, const std::vector<std::string>& arguments) {
    std::string refusal;
    open_service("shell,v2,raw:" + joined(arguments, " "), refusal, socket);
    if (!refusal.empty()) return fail("error: " + refusal);
    for (std::string header, payload; read_exact(socket, 5, header);) {
        std::size_t length = 0;
        for (int i = 4; i >= 1; --i) length = (length << 8) | (unsigned char)header[std::size_t(i)];
        if (!read_exact(socket, length, payload)) break;
        if (header[0] == 1) say(stdout, payload, 0);
        if (header[0] == 2) say(stderr, payload, 0);
        if (header[0] == 3 && !payload.empty()) return (unsigned char)payload[0];
    }
    return fail("error: closed");
}

// "install -r FILE" as adb prints it; the AVD's "install_failure" option
// names the package manager's refusal.
int install(const Emulator& emulator, const Options& options, const std::vector<std::string>& arguments) {
    const std::string file = arguments.empty() ? std::string() : arguments.back();
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error))
        return fail("adb: failed to stat " + file + ": No such file or directory");
    std::fputs("Performing Streamed Install\n", stdout);
    const std::string refusal = options.text("install_failure");
    if (!refusal.empty()) return fail("adb: failed to install " + file + ": Failure [" + refusal + "]");
    // Binary: the same line ends on every host, as the tests read them.
    std::ofstream(state_dir() / "installs.log", std::ios::app | std::ios::binary)
        << emulator.serial() << '\t' << emulator.name << '\t' << file << '\n';
    return say(stdout, "Success\n", 0);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef _WIN32
    if (arguments.size() == 3 && arguments[0] == "fork-server") run_server(std::atoi(arguments[2].c_str()));
#endif
    const Options options;
    // Counted as the simulator's other tools count their starts (sim_state.h).
    if (options.flag("log_starts")) std::ofstream(state_dir() / "tool_starts.log", std::ios::app | std::ios::binary) << "adb\n";
    const std::string pattern = options.text("fail");
    if (!pattern.empty() && ("adb " + joined(arguments, " ")).find(pattern) != std::string::npos)
        return fail(options.text("fail_message", "error: injected failure"));
    if (arguments == std::vector<std::string>{"kill-server"}) return kill_server();
    const std::string prefix = "emulator-";
    if (arguments.size() >= 3 && arguments[0] == "-s" && arguments[2] == "emu") {
        // The console is no request to the server: the call's latency is its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.number("adb_latency_ms", 0)));
        const std::string& serial = arguments[1];
        if (serial.rfind(prefix, 0) != 0) return fail("error: no emulator detected");
        const int port = std::atoi(serial.c_str() + prefix.size());
        const auto record = emulator_of(serial);
        return emu(port, record ? Options(record->avd_folder) : options, {arguments.begin() + 3, arguments.end()});
    }

    ensure_server();
    if (arguments == std::vector<std::string>{"start-server"}) return 0;
    if (arguments == std::vector<std::string>{"devices"}) return devices();
    if (arguments.size() < 3 || arguments[0] != "-s") return fail("adb: usage: unknown command " + joined(arguments, " "));

    const std::string& serial = arguments[1];
    const std::string& command = arguments[2];
    const std::vector<std::string> rest(arguments.begin() + 3, arguments.end());
    std::string refusal;
    const int socket = open_service("host:transport:" + serial, refusal);
    if (!refusal.empty()) {
        if (socket >= 0) close_socket(socket);
        return fail("adb: " + refusal);
    }
    int code = 1;
    if (command == "shell") code = remote_shell(socket, rest);
    else if (const auto record = emulator_of(serial); record && command == "install")
        code = install(*record, Options(record->avd_folder), rest);
    else code = fail("adb: unknown command " + command);
    close_socket(socket);
    return code;
}
