// A tiny stand-in tool for runner tests. Each argument is one step:
//   out=TEXT  err=TEXT  err-run=N (N letters a..z repeating)  echo-input
//   env=NAME  sleep=MS  pidfile=PATH  grandchild=PIDFILE  exit=N
#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

void write_pid(const std::string& path, long long pid) { std::ofstream(path) << pid << '\n'; }

#ifdef _WIN32
long long own_id() { return ::GetCurrentProcessId(); }

// This program again, sleeping a minute.
long long start_grandchild() {
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" sleep=60000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return process.dwProcessId;
}
#else
long long own_id() { return getpid(); }

long long start_grandchild() {
    const pid_t child = fork();
    if (child == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        _exit(0);
    }
    return child;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // Bytes pass unchanged, as on POSIX: a text-mode stream would make each
    // "\n" a "\r\n".
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto equals = step.find('=');
        const std::string name = step.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : step.substr(equals + 1);
        if (name == "out") {
            std::cout << value << std::flush;
        } else if (name == "err") {
            std::cerr << value << std::flush;
        } else if (name == "err-run") {
            std::string run(std::size_t(std::stoi(value)), ' ');
            for (std::size_t k = 0; k < run.size(); ++k) run[k] = char('a' + k % 26);
            std::cerr << run << std::flush;
        } else if (name == "echo-input") {
            std::cout << std::cin.rdbuf() << std::flush;
        } else if (name == "env") {
            const char* found = std::getenv(value.c_str());
            std::cout << (found ? found : "<unset>") << '\n' << std::flush;
        } else if (name == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        } else if (name == "pidfile") {
            write_pid(value, own_id());
        } else if (name == "grandchild") {
            write_pid(value, start_grandchild());
        } else if (name == "exit") {
            return std::stoi(value);
        } else {
            std::cerr << "fake_tool: unknown step " << step << '\n';
            return 99;
        }
    }
    return 0;
}
