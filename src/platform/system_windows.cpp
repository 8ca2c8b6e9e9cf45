#include "processes.h"
#include "system.h"
#include "windows_text.h"

#include <io.h>
#include <windows.h>

namespace veltrane::platform {

std::string processor_architecture() {
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return "x86";
        default:
            return "unknown";
    }
}

std::optional<std::uint64_t> free_bytes(const std::string& path) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(to_wide(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

bool standard_error_is_terminal() { return ::_isatty(2) != 0; }

void open_windows_features() {
    const std::wstring program = system_program(L"OptionalFeatures.exe");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command_line = L"\"" + program + L"\"";
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw StartError("Could not start OptionalFeatures.exe: " + last_error_text(::GetLastError()));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

}  // namespace veltrane::platform
