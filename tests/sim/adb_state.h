// What the simulated adb client and server share: the simulator's state
// files read in plain C++, and the server's model of which emulators it
// sees.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim_adb {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::string>;

std::string trim(const std::string& text);
Values read_ini(const fs::path& path);
long long now_ms();
// VELTRANE_SIM_STATE; exits the process when it is not set.
fs::path state_dir();

// Global options, overridden per AVD by "sim.KEY" in its config.ini.
class Options {
public:
    explicit Options(const std::string& avd_folder = {});
    bool has(const std::string& key) const { return values_.count(key) > 0; }
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    long long number(const std::string& key, long long fallback) const;
    bool flag(const std::string& key) const { return text(key) == "true"; }

private:
    Values values_;
};

struct Emulator {
    std::string name, avd_folder;
    int port = 0;
    long long started_ms = 0;
    long long first_boot_ms = 0;  // ro.runtime.firstboot
    std::string time_zone;        // persist.sys.timezone, from -timezone
    bool stopping = false;
    std::string serial() const { return "emulator-" + std::to_string(port); }
};

// The record of an emulator whose process runs; a stale one is removed.
std::optional<Emulator> emulator_record(const fs::path& path);
// The record of an "emulator-PORT" serial, if its emulator runs.
std::optional<Emulator> emulator_of(const std::string& serial);
std::vector<Emulator> live_emulators();

// Offline until the guest finishes adb's handshake, and again once killed.
bool is_online(const Emulator& emulator, const Options& options);
// sys.boot_completed: "boot_delay_ms" (300 unless set) after the start.
bool guest_booted(const Emulator& emulator, const Options& options);

// The server sees an emulator that launched while it ran (which announced
// itself) or one whose adb port lies within the ceiling it scanned when it
// started.
struct ServerModel {
    long long started_ms = 0;
    int max_port = 0;
    bool sees(const Emulator& emulator) const { return emulator.started_ms >= started_ms || emulator.port + 1 <= max_port; }
};
// ADB_LOCAL_TRANSPORT_MAX_PORT as adb reads it: a whole number below 65536,
// else the default of 16 emulators.
int scan_ceiling();

// ANDROID_ADB_SERVER_PORT, else 5037.
int server_port();
// STATE/adb_server.ini: the running server's model, its pid and port.
fs::path server_file();

}  // namespace sim_adb
