// Which devices each command acts on, and why it leaves the others alone:
// the same rules enable the menus and buttons and split a selection.
#pragma once

#include "bulk.h"
#include "device.h"

#include <QList>

#include <optional>

namespace device_fits {

// Why the command leaves the device alone, or nothing when it acts on it.
using Rule = std::optional<veltrane::SkipReason> (*)(const veltrane::Device&);

// Start, Cold boot, Wipe data: stopped or crashed.
std::optional<veltrane::SkipReason> startable(const veltrane::Device& device);
// Stop: an emulator that runs and is not already stopping.
std::optional<veltrane::SkipReason> stoppable(const veltrane::Device& device);
// Commands for the guest and Save state: running.
std::optional<veltrane::SkipReason> running(const veltrane::Device& device);
// Restore state: running, or stopped to start from it.
std::optional<veltrane::SkipReason> restorable(const veltrane::Device& device);
// Delete: no emulator of it is up.
std::optional<veltrane::SkipReason> down(const veltrane::Device& device);

// The RAM most of the devices take, the larger on a tie; the emulator's
// default when none says.
qint64 typical_ram_mb(const QList<veltrane::Device>& devices);
// How many more devices of that RAM Open this many would start in the free
// memory, by its own rule: "Memory fits 6 more at 2.0 GB + 1.0 GB to
// spare, with 0.7 GB left."
QString memory_budget(double free_mb, qint64 ram_mb, qint64 margin_mb);

}  // namespace device_fits
