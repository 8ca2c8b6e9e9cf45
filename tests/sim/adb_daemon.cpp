/*
 * Runs a small adb server in a process of its own and makes sure one is there before a client
 * needs it. ensure_server probes the port, starts the process if nobody answers, and returns once
 * it listens. In that process serve accepts connections and hands each to a detached thread, where
 * answer reads a request and replies with OKAY or FAIL. Device services take two requests on one
 * connection: the transport picks the emulator, then a shell or exec service goes to shell() for
 * its result. The threads share the two atomics below, while each has its own copy of the
 * ServerModel.
 */
#include "adb_daemon.h"

#include "adb_guest.h"
#include "adb_socket.h"
#include "adb_state.h"

#ifdef _WIN32
#include <winsock2.h>
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace sim_adb {

namespace {

// Devices report shell_v2 unless their AVD says "sim.shell_v2=false".
const std::string FEATURES = "shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir,apex,abb,fixed_push_symlink_timestamp,abb_exec";
// Without shell_v2 in the list, a client is expected to use the plain shell service, which carries
// no exit code.
const std::string OLDER_FEATURES = "cmd,stat_v2";
// A server nobody asks for this long was left behind by a test that ended early.
constexpr long long kIdleLimitMs = 10 * 60 * 1000;

// Set by serve before it accepts anyone, and read by the request thread that handles host:kill,
// hence atomic.
std::atomic<int> listener{-1};
// Written by the request threads and read by the accept loop, which ends the process when it grows
// too old.
std::atomic<long long> last_request_ms{0};

// The options are built anew at each call, and zero or a negative number means no delay.
void latency() {
    const long long milliseconds = Options().number("adb_latency_ms", 0);
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The text goes out as it is, so callers wrap it in block() where the client expects a length
// first; fail does that itself.
bool okay(int client, const std::string& text = {}) { return send_all(client, "OKAY" + text); }
bool fail(int client, const std::string& message) { return send_all(client, "FAIL" + block(message)); }

std::string device_list(const ServerModel& model) {
    std::string text;
    for (const Emulator& emulator : live_emulators())
        if (model.sees(emulator))
            text += emulator.serial() + "\t" + (is_online(emulator, Options(emulator.avd_folder)) ? "device" : "offline") + "\n";
    // Extra lines such as "R58M123ABC device;emulator-5590 unauthorized".
    std::istringstream extra(Options().text("extra_devices"));
    // The example above becomes two lines, "R58M123ABC", tab, "device" and "emulator-5590", tab,
    // "unauthorized". Empty entries are skipped, so a trailing semicolon adds no line.
    for (std::string line; std::getline(extra, line, ';');) {
        line = trim(line);
        if (line.empty()) continue;
        std::replace(line.begin(), line.end(), ' ', '\t');
        text += line + "\n";
    }
    return text;
}

// A new list at every change, until the client goes.
void track_devices(int client, const ServerModel& model) {
    // The first list follows an OKAY; later ones are sent as a bare block on the same connection.
    std::string sent = device_list(model);
    if (!okay(client, block(sent))) return;
    for (;;) {
        // The wait doubles as the polling interval: a change is noticed after about 100 ms, and
        // one undone within that time goes unreported.
        if (wait_readable(client, 100)) return;  // the client closed (or sent what it should not)
        const std::string now = device_list(model);
        if (now == sent) continue;
        if (!send_all(client, block(now))) return;
        sent = now;
    }
}

// The emulator a device service is for, when the server can reach its guest;
// otherwise answers FAIL as adb's server does.
std::optional<Emulator> reachable(int client, const ServerModel& model, const std::string& serial) {
    // An empty result means that FAIL has already been sent, so the caller must return without
    // sending anything more.
    const auto emulator = emulator_of(serial);
    if (!emulator || !model.sees(*emulator)) {
        fail(client, "device '" + serial + "' not found");
        return std::nullopt;
    }
    if (!is_online(*emulator, Options(emulator->avd_folder))) {
        fail(client, "device offline");
        return std::nullopt;
    }
    return emulator;
}

void run_shell(int client, const Emulator& emulator, const std::string& service) {
    const bool v2 = service.rfind("shell,v2", 0) == 0;
    // Everything after the first colon is the command: "shell,v2,raw:echo a:b" gives "echo a:b".
    // The caller has checked that there is a colon.
    const std::string command = service.substr(service.find(':') + 1);
    latency();
    const Answer answer = shell(emulator, Options(emulator.avd_folder), command);
    // A refusal has to be told before OKAY goes out, since after it the client takes all bytes for
    // the command's output.
    if (!answer.refusal.empty()) {
        fail(client, answer.refusal);
        return;
    }
    if (!okay(client)) return;
    // The plain service has one stream and no exit code, so both outputs go out in the order the
    // commands wrote them.
    if (!v2) {
        send_all(client, answer.in_order);
        return;
    }
    // Packet 1 is standard output, 2 standard error and 3 the exit code in one byte. The last is
    // sent even when there is no output, because it tells the client that the command is over.
    std::string packets;
    if (!answer.output.empty()) packets += shell_packet(1, answer.output);
    if (!answer.errors.empty()) packets += shell_packet(2, answer.errors);
    send_all(client, packets + shell_packet(3, std::string(1, char(answer.exit_code & 0xff))));
}

// exec:COMMAND: the command's standard output as it is, until the device closes.
void run_exec(int client, const Emulator& emulator, const std::string& command) {
    latency();
    const Answer answer = shell(emulator, Options(emulator.avd_folder), command);
    if (!answer.refusal.empty()) {
        fail(client, answer.refusal);
        return;
    }
    // Standard error and the exit code are dropped here, which keeps binary output such as a
    // picture free of other bytes.
    if (okay(client)) send_all(client, answer.output);
}

// Runs on the connection's own thread and returns when the exchange is over; the thread closes the
// socket, so no branch here needs to.
void answer(int client, const ServerModel& model) {
    std::string service;
    if (!read_block(client, service)) return;
    // The time counts from the arrival of a request, so an open host:track-devices connection does
    // not by itself keep the server from going idle.
    last_request_ms = now_ms();
    // Each request on a line, for tests that count what a refresh asks.
    if (Options().flag("log_requests"))
        std::ofstream(state_dir() / "server_requests.log", std::ios::app | std::ios::binary) << service + "\n";
    const std::string features_prefix = "host-serial:", features_suffix = ":features";
    const std::string transport_prefix = "host:transport:";
    if (service == "host:version") {
        latency();
        // The version is sent as four hexadecimal digits: 0029 is 41.
        okay(client, block("0029"));
    } else if (service == "host:kill") {
        std::error_code ignored;
        // The record and the listening socket go before the OKAY, so a client that has read the
        // reply no longer finds this server accepting connections. The exit that follows ends the
        // other request threads too.
        fs::remove(server_file(), ignored);
#ifdef _WIN32
        ::shutdown(SOCKET(int(listener)), SD_BOTH);
#else
        ::shutdown(listener, SHUT_RDWR);
#endif
        close_socket(listener);
        okay(client);
        ::_exit(0);
    } else if (service == "host:devices") {
        latency();
        okay(client, block(device_list(model)));
    } else if (service == "host:track-devices") {
        track_devices(client, model);
    } else if (service.rfind(features_prefix, 0) == 0 && service.size() > features_prefix.size() + features_suffix.size() &&
               service.compare(service.size() - features_suffix.size(), features_suffix.size(), features_suffix) == 0) {
        // For "host-serial:emulator-5554:features" the length is 34; less 12 for the prefix and 9
        // for the suffix, that leaves the 13 characters of the serial.
        const std::string serial =
            service.substr(features_prefix.size(), service.size() - features_prefix.size() - features_suffix.size());
        latency();
        if (const auto emulator = reachable(client, model, serial))
            okay(client, block(Options(emulator->avd_folder).text("shell_v2", "true") == "true" ? FEATURES : OLDER_FEATURES));
    } else if (service.rfind(transport_prefix, 0) == 0) {
        const auto emulator = reachable(client, model, service.substr(transport_prefix.size()));
        // The client sends the device service only after this OKAY, as a second block on the same
        // connection.
        if (!emulator || !okay(client)) return;
        std::string device_service;
        if (!read_block(client, device_service)) return;
        if (device_service.rfind("shell", 0) == 0 && device_service.find(':') != std::string::npos)
            run_shell(client, *emulator, device_service);
        else if (device_service.rfind("exec:", 0) == 0) run_exec(client, *emulator, device_service.substr(5));
        else fail(client, "unknown service " + device_service);
    } else {
        fail(client, "unknown host service");
    }
}

// Serves until idle; tells `started` whether it listens.
template <typename Started>
[[noreturn]] void serve(int port, Started started) {
    // Listening fails when another server holds the port, for example one started by a racing
    // call; the caller hears of it through started(false).
    const int socket = sim_adb::listen_loopback(port, 128);
    if (socket < 0) {
        started(false);
        ::_exit(1);
    }
    listener = socket;
    // Fixed for the life of the server: the start time and port ceiling are not read again,
    // whatever changes later.
    const ServerModel model{now_ms(), scan_ceiling()};
    const fs::path state = state_dir();
    // Written before started(true), so the record is already on disk when the caller goes on. The
    // temporary stream closes at the end of the statement.
    std::ofstream(server_file()) << "started_ms=" << model.started_ms << "\nmax_port=" << model.max_port << "\npid=" << ::getpid()
                                 << "\nport=" << port << "\n";
    started(true);
    last_request_ms = now_ms();
    for (;;) {
        // The one-second limit lets the exit check below run even when nobody connects.
        if (wait_readable(socket, 1000)) {
            const int client = int(::accept(socket, nullptr, nullptr));
            if (client < 0) continue;
            // Socket and model are captured by value because the thread outlives this turn of the
            // loop. A thread for each client keeps a long track-devices from holding up the
            // others.
            std::thread([client, model] {
                answer(client, model);
                close_socket(client);
            }).detach();
        }
        // A test's folder removed, or nobody asking: the server is not needed.
        std::error_code error;
        if (!fs::exists(state, error) || now_ms() - last_request_ms > kIdleLimitMs) ::_exit(0);
    }
}

}  // namespace

#ifdef _WIN32
void run_server(int port) {
    // Nobody waits on a callback here: on Windows the starting process polls the port instead.
    serve(port, [](bool) {});
}
#endif

void ensure_server() {
    const int port = server_port();
    // This probe sends no request, so the server's read fails and its idle clock is not reset.
    if (const int socket = connect_loopback(port); socket >= 0) {
        close_socket(socket);
        return;
    }
#ifdef _WIN32
    // As adb on Windows: the server is this program started again, detached.
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The program's path is quoted because it may contain spaces.
    std::wstring command = L"\"" + std::wstring(program) + L"\" fork-server server " + std::to_wstring(port);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line it gets, so it is given the string's own
    // buffer. No handles are inherited, so the server does not hold the caller's output open.
    const bool started = ::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE,
                                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
    if (started) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    for (int waited = 0; started && waited < 5000; waited += 20) {
        if (const int socket = connect_loopback(port); socket >= 0) {
            close_socket(socket);
            std::fprintf(stderr, "* daemon not running; starting now at tcp:%d\n* daemon started successfully\n", port);
            std::fflush(stderr);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#else
    // The child reports through this pipe with one byte, Y when it listens and N when it could
    // not.
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::setsid();
        ::signal(SIGPIPE, SIG_IGN);
        // Detached from whoever waits for this call's output.
        const int null = ::open("/dev/null", O_RDWR);
        for (int stream = 0; stream < 3; ++stream) ::dup2(null, stream);
        // serve does not return, so the child never runs on into the parent's code below.
        serve(port, [ready](bool listening) {
            (void)!::write(ready[1], listening ? "Y" : "N", 1);
            ::close(ready[1]);
        });
    }
    ::close(ready[1]);
    char started = 'N';
    // The parent has closed its own write end, so a child that dies without reporting gives end of
    // file here, not an endless wait, and counts as N.
    if (child < 0 || ::read(ready[0], &started, 1) != 1) started = 'N';
    ::close(ready[0]);
    // Only the call whose child got the port prints this; one that lost the race goes on to the
    // loop below and stays silent.
    if (started == 'Y') {
        std::fprintf(stderr, "* daemon not running; starting now at tcp:%d\n* daemon started successfully\n", port);
        std::fflush(stderr);
        return;
    }
#endif
    // Of calls racing to start it, one wins; the others use its server.
    for (int waited = 0; waited < 5000; waited += 20) {
        if (const int socket = connect_loopback(port); socket >= 0) {
            close_socket(socket);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "error: could not install *smartsocket* listener: Address already in use\n");
    std::exit(1);
}

}  // namespace sim_adb
