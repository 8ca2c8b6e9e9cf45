// Facts about this machine, and the one Windows program the setup opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltrane::platform {

// The processor architecture as the operating system names it, such as
// "AMD64" or "ARM64" on Windows and "x86_64" or "aarch64" elsewhere.
std::string processor_architecture();

// Bytes free for this user on the volume that holds the path.
std::optional<std::uint64_t> free_bytes(const std::string& path);

// Whether standard error is a terminal, where progress can redraw in place.
bool standard_error_is_terminal();

// Starts the Windows Features dialog without waiting for it; throws
// StartError with the operating system's reason when it cannot.
void open_windows_features();

}  // namespace veltrane::platform
