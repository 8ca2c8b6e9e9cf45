// Stands in for a tool in the platform layer's tests. The first argument
// names the part it plays:
//   print-args A...           each argument, each followed by a NUL byte
//   echo-input CODE           "in:" and its whole input on standard output,
//                             "err" on standard error, then exits with CODE
//   print-env NAME            the variable's value
//   stderr-terminal           "1" when standard error is a terminal, else "0"
//   console-window            "1" when it has a console window, else "0"
//   heartbeat FILE SECONDS    appends a byte to FILE every 20 ms for SECONDS
//   long-lived FILE SECONDS   reads its input to the end, writes "input: N
//                             bytes" to standard output and "err" to standard
//                             error, then beats like heartbeat
//   spawn-heartbeat FILE      starts "heartbeat FILE 60" in its own process
//                             group or job, says "spawned", waits 60 s
//   flood                     writes to standard output without end
//   spawn-and-exit FILE       starts "heartbeat FILE 60" holding the same
//                             output, says "spawned" and exits with 3
//   launch-detached LOG FILE SECONDS
//                             launch_detached("long-lived FILE SECONDS") with
//                             LOG, prints the new process's id and exits
//   busy MEGABYTES FILE       writes to MEGABYTES of memory, says "touched",
//                             then keeps a processor busy until FILE exists
//                             (60 s at most)
//   launch-busy MEGABYTES FILE
//                             starts "busy MEGABYTES FILE" holding the same
//                             output, waits for it and exits with its code,
//                             as the emulator's launcher does on Windows
//   launch-family MEGABYTES FILE THREADS
//                             the same with "launch-busy MEGABYTES FILE",
//                             started and waited for by a thread of its own,
//                             while THREADS more threads wait: the memory is
//                             a grandchild's, whose parent a thread other
//                             than the first started
#include "host_environment.h"
#include "processes.h"
#include "system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace {

using namespace std::chrono_literals;
namespace platform = veltrane::platform;

void write(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string read_input() {
    std::string input;
    char buffer[65536];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) input.append(buffer, read);
    return input;
}

std::string variable(const std::string& name) {
#ifdef _WIN32
    wchar_t value[32767];
    const DWORD length = ::GetEnvironmentVariableW(platform::to_wide(name).c_str(), value, 32767);
    return platform::to_utf8(std::wstring(value, length));
#else
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
#endif
}

void heartbeat(const std::string& file, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::ofstream(std::filesystem::path(std::u8string(file.begin(), file.end())), std::ios::app | std::ios::binary) << '.';
        std::this_thread::sleep_for(20ms);
    }
}

// Starts a program the way a tool starts a helper of its own: in the same
// process group (POSIX) or job (Windows), holding the same output. Waits
// for its exit code when asked to, else returns 0 at once.
int start_child(const std::string& program, const std::vector<std::string>& arguments, bool wait = false) {
#ifdef _WIN32
    std::wstring command_line = platform::to_wide(platform::windows_command_line(program, arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(platform::to_wide(program).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process))
        throw platform::StartError("CreateProcessW failed");
    ::CloseHandle(process.hThread);
    DWORD code = 0;
    if (wait) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &code);
    }
    ::CloseHandle(process.hProcess);
    return int(code);
#else
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw platform::StartError("posix_spawn failed");
    if (!wait) return 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

void busy(std::size_t megabytes, const std::string& stop_file) {
    std::vector<char> block(megabytes << 20);
    // Volatile, so that every page is surely written and so made resident.
    volatile char* bytes = block.data();
    for (std::size_t i = 0; i < block.size(); i += 4096) bytes[i] = 1;
    write(stdout, "touched");
    const std::filesystem::path stop(std::u8string(stop_file.begin(), stop_file.end()));
    const auto end = std::chrono::steady_clock::now() + 60s;
    auto next_look = std::chrono::steady_clock::now();
    for (auto now = next_look; now < end; now = std::chrono::steady_clock::now()) {
        if (now < next_look) continue;
        if (std::filesystem::exists(stop)) return;
        next_look = now + 50ms;
    }
}

int play(const std::vector<std::string>& arguments) {
    const std::string& self = arguments.at(0);
    const std::string& part = arguments.at(1);
    if (part == "print-args") {
        for (std::size_t i = 2; i < arguments.size(); ++i) write(stdout, arguments[i] + '\0');
        return 0;
    }
    if (part == "echo-input") {
        write(stdout, "in:" + read_input());
        write(stderr, "err");
        return std::stoi(arguments.at(2));
    }
    if (part == "print-env") {
        write(stdout, variable(arguments.at(2)));
        return 0;
    }
    if (part == "stderr-terminal") {
        write(stdout, platform::standard_error_is_terminal() ? "1" : "0");
        return 0;
    }
    if (part == "console-window") {
#ifdef _WIN32
        write(stdout, ::GetConsoleWindow() ? "1" : "0");
#else
        write(stdout, "0");
#endif
        return 0;
    }
    if (part == "flood") {
        const std::string block(65536, 'x');
        for (;;) write(stdout, block);
    }
    if (part == "spawn-and-exit") {
        start_child(self, {"heartbeat", arguments.at(2), "60"});
        write(stdout, "spawned");
        return 3;
    }
    if (part == "heartbeat") {
        heartbeat(arguments.at(2), std::stoi(arguments.at(3)));
        return 0;
    }
    if (part == "long-lived") {
        write(stdout, "input: " + std::to_string(read_input().size()) + " bytes\n");
        write(stderr, "err\n");
        heartbeat(arguments.at(2), std::stoi(arguments.at(3)));
        return 0;
    }
    if (part == "spawn-heartbeat") {
        start_child(self, {"heartbeat", arguments.at(2), "60"});
        write(stdout, "spawned");
        std::this_thread::sleep_for(60s);
        return 0;
    }
    if (part == "launch-detached") {
        auto process = platform::launch_detached(
            {self, {"long-lived", arguments.at(3), arguments.at(4)}, host_environment(), arguments.at(2)});
        write(stdout, std::to_string(process->id()));
        return 0;
    }
    if (part == "busy") {
        busy(std::stoul(arguments.at(2)), arguments.at(3));
        return 0;
    }
    if (part == "launch-busy") return start_child(self, {"busy", arguments.at(2), arguments.at(3)}, true);
    if (part == "launch-family") {
        std::atomic<bool> done{false};
        std::vector<std::thread> waiting;
        for (int i = 0; i < std::stoi(arguments.at(4)); ++i)
            waiting.emplace_back([&done] {
                while (!done) std::this_thread::sleep_for(50ms);
            });
        int code = 0;
        std::thread([&] { code = start_child(self, {"launch-busy", arguments.at(2), arguments.at(3)}, true); }).join();
        done = true;
        for (std::thread& thread : waiting) thread.join();
        return code;
    }
    write(stderr, "unknown part: " + part + "\n");
    return 64;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // Bytes pass unchanged: no CR LF translation on any standard stream.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::to_utf8(argv[i]));
    return play(arguments);
}
#else
int main(int argc, char** argv) { return play(std::vector<std::string>(argv, argv + argc)); }
#endif
