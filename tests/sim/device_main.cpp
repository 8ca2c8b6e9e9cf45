// A simulated emulator for tests against the real adb server: its console
// answers "avd name", its adb port speaks adb's transport protocol as a
// device, and it announces itself to the server as an emulator does. Shell
// commands get the simulated guest's answers (VELTRANE_SIM_STATE is set).
//   android_sim_device AVD_NAME CONSOLE_PORT AVD_FOLDER [--no-shell-v2]
#include "adb_guest.h"
#include "adb_socket.h"
#include "adb_state.h"
#include "device_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// CR LF lines, no authentication (as with an empty token file).
void serve_console(int socket, const std::string& name) {
    bool open = sim_adb::send_all(socket, "Android Console: type 'help' for a list of commands\r\nOK\r\n");
    std::string pending;
    char buffer[512];
    for (ssize_t got; open && (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, std::size_t(got));
        for (std::size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = sim_adb::trim(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (line == "quit") open = false;
            else if (line == "avd name") open = sim_adb::send_all(socket, name + "\r\nOK\r\n");
            else open = sim_adb::send_all(socket, "KO: unknown command, try 'help'\r\n");
        }
    }
    ::close(socket);
}

// As an emulator does when it starts: a server that starts later finds it
// by scanning the adb ports instead.
void announce(int adb_port) {
    const int socket = sim_adb::connect_loopback(sim_adb::server_port());
    if (socket < 0) return;
    sim_adb::send_all(socket, sim_adb::block("host:emulator:" + std::to_string(adb_port)));
    ::close(socket);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string no_v2 = "--no-shell-v2";
    if (argc < 4 || argc > 5 || (argc == 5 && argv[4] != no_v2)) {
        std::fputs("usage: android_sim_device AVD_NAME CONSOLE_PORT AVD_FOLDER [--no-shell-v2]\n", stderr);
        return 2;
    }
    sim_adb::Emulator emulator;
    emulator.name = argv[1];
    emulator.port = std::atoi(argv[2]);
    emulator.avd_folder = argv[3];
    emulator.started_ms = sim_adb::now_ms();
    const std::string banner =
        "device::ro.product.name=sdk_gphone64_x86_64;ro.product.model=sdk_gphone64_x86_64;"
        "ro.product.device=emu64x;features=" +
        std::string(argc == 5 ? "cmd,stat_v2" : "shell_v2,cmd,stat_v2");
    const int console = sim_adb::listen_loopback(emulator.port, 8), adb = sim_adb::listen_loopback(emulator.port + 1, 8);
    if (console < 0 || adb < 0) {
        std::fprintf(stderr, "android_sim_device: port %d or %d is taken\n", emulator.port, emulator.port + 1);
        return 1;
    }
    const sim_adb::ShellAnswers answers = [emulator](const std::string& command) {
        return sim_adb::shell(emulator, sim_adb::Options(emulator.avd_folder), command);
    };
    announce(emulator.port + 1);
    pollfd listening[] = {{console, POLLIN, 0}, {adb, POLLIN, 0}};
    while (::poll(listening, 2, -1) >= 0) {
        if (listening[0].revents & POLLIN)
            if (const int client = ::accept(console, nullptr, nullptr); client >= 0)
                std::thread(serve_console, client, emulator.name).detach();
        if (listening[1].revents & POLLIN)
            if (const int client = ::accept(adb, nullptr, nullptr); client >= 0)
                std::thread(sim_adb::serve_transport, client, banner, answers).detach();
    }
    return 1;
}
