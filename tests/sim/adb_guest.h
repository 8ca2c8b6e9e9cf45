// A simulated Google Play guest's answers to shell commands, from the
// simulator's state and the AVD's options.
#pragma once

#include "adb_state.h"

#include <string>
#include <vector>

namespace sim_adb {

struct Answer {
    std::string output, errors;
    int exit_code = 0;
    std::string refusal;   // the device refused the service: the server answers FAIL
    std::string in_order;  // both streams as written, what a plain shell sends
};

// The command line as the device's shell gets it: commands separated by
// ";", words by spaces.
Answer shell(const Emulator& emulator, const Options& options, const std::string& command);

// The packages the guest has: the "packages" option, else by its Play flag.
std::vector<std::string> installed_packages(const Emulator& emulator, const Options& options);

std::string joined(const std::vector<std::string>& words, const std::string& separator);
std::vector<std::string> split_words(const std::string& text);

}  // namespace sim_adb
