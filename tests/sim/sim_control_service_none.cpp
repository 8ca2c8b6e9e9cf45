// The simulator built without gRPC (the Windows build): no control service.
#include "sim_control_service.h"

namespace sim {

std::unique_ptr<ControlService> start_control_service(const ControlSettings&) { return nullptr; }

}  // namespace sim
