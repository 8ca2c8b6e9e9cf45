// The emulator's control service, the gRPC service that Android Studio's
// embedded emulator talks to (emulator_controller.proto): the guest's
// status and screen, and input, which goes to the guest's input log
// (guest_input.h) as adb's "input" does. Where the simulator is built
// without gRPC there is none.
#pragma once

#include "adb_state.h"

#include <memory>
#include <string>

namespace sim {

struct ControlSettings {
    sim_adb::Emulator guest;
    std::string token;    // every call must carry "authorization: Bearer TOKEN"
    std::string version;  // the emulator's, as getStatus reports it
};

class ControlService {
public:
    virtual ~ControlService() = default;
    virtual int port() const = 0;
};

// Serves on 127.0.0.1, on the first free port from the console port + 3000
// up to + 3999; null when none is free or there is no gRPC.
std::unique_ptr<ControlService> start_control_service(const ControlSettings& settings);

}  // namespace sim
