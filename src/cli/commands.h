// What each command of veltrane-cli runs, by the file that holds it.
#pragma once

#include "invocation.h"

namespace veltrane::cli {

// listing_commands.cpp
int images_command(Invocation& run);
int profiles_command(Invocation& run);
int avds_command(Invocation& run);
int devices_command(Invocation& run);

// avd_commands.cpp
int create_command(Invocation& run);
int delete_command(Invocation& run);
int duplicate_command(Invocation& run);
int config_command(Invocation& run);

// emulator_commands.cpp
int open_command(Invocation& run);
int start_command(Invocation& run);
int stop_command(Invocation& run);

// guest_commands.cpp
int play_command(Invocation& run);
int launch_command(Invocation& run);
int install_command(Invocation& run);

// proxy_command.cpp, proxy_check_command.cpp
int proxy_command(Invocation& run);
int proxy_check_command(Invocation& run);

// wait_and_watch.cpp
int wait_command(Invocation& run);
int watch_command(Invocation& run);

// snapshot_command.cpp
int snapshot_command(Invocation& run);

// input_commands.cpp
int input_command(Invocation& run);
int replay_command(Invocation& run);

// place_command.cpp
int place_command(Invocation& run);

// screenshot_command.cpp
int screenshot_command(Invocation& run);

// logs_command.cpp
int logs_command(Invocation& run);

// setup_command.cpp
int setup_command(const CommandArguments& given);

// help_command.cpp
int help_command(const CommandArguments& given);

// version_command.cpp
// The version of every --json shape that docs/json.md describes. It goes up
// when a shape changes so that an existing reader would misread it (a key
// removed, renamed or given another type or meaning); a key added keeps it.
inline constexpr int kJsonSchema = 1;
int version_command(const CommandArguments& given);

// The image and profile of new devices: --image and --profile, else the defaults.
QString chosen_image(const Invocation& run);
QString chosen_profile(const Invocation& run);
// Waits until every named device is Running; exit code 1 naming those
// still booting when the time-out (--timeout, else 300 s) passes.
int wait_for_boot(const Invocation& run, const QStringList& names);
// The memory margin of the settings, or nothing with --ignore-memory.
std::optional<qint64> memory_margin(const Invocation& run);

}  // namespace veltrane::cli
