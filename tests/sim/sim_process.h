// Whether a simulated emulator's process still runs, in plain C++ for adb
// and the Qt tools alike.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <fstream>
#include <string>

namespace sim {

#ifdef _WIN32
inline bool process_alive(long long pid) {
    if (pid <= 0) return false;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}
#else

// A zombie has closed its ports like any process that ended, yet kill()
// finds it until its parent reaps it, and a container's first process may
// never reap: /proc tells them apart where there is one.
inline bool process_alive(long long pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t name_end = line.rfind(") ");
    return name_end == std::string::npos || line.compare(name_end + 2, 1, "Z") != 0;
}
#endif

}  // namespace sim
