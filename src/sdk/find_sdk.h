// Where an Android SDK may already be on this machine.
#pragma once

#include <QString>

#include <optional>

namespace veltrane {

// The first folder among the usual places that holds an emulator.
std::optional<QString> find_sdk();

}  // namespace veltrane
