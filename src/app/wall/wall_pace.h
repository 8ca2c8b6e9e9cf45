// How long the wall of screens waits between two rounds of pictures.
#pragma once

#include "resources.h"

#include <QtGlobal>

#include <optional>

// The machine counts as busy from this share of its processors' time on.
inline constexpr double kBusyMachine = 0.85;
// The wait grows to at most this many times the setting.
inline constexpr int kSlowestWallFactor = 8;

// The share of the processors' time spent working between two looks;
// nothing when either look failed or no time passed.
std::optional<double> machine_busy(const std::optional<veltrane::platform::ProcessorTimes>& before,
                                   const std::optional<veltrane::platform::ProcessorTimes>& after);

// The wait after a round: the setting, doubled instead after a round that
// took longer than the wait or while the machine was busy, up to
// kSlowestWallFactor times the setting.
int next_wall_interval(int setting_ms, int current_ms, qint64 round_ms, std::optional<double> busy);
