/*
 * Decides which devices a command can go to. Each check looks at one Device and gives nullopt when
 * it fits, or else a SkipReason worded for one device and for several; none of them keeps state or
 * changes the device. The last two functions pick a RAM size for a list and word how many more
 * devices memory holds.
 */
#include "base/device_fits.h"

#include "memory_room.h"

#include <QCoreApplication>
#include <QMap>

using veltrane::Device;
using veltrane::DeviceState;
using veltrane::SkipReason;

namespace device_fits {

namespace {

// The default count of -1 means no number; with a real one Qt fills in %n and can choose the
// plural form.
QString tr(const char* text, int count = -1) { return QCoreApplication::translate("DeviceFits", text, nullptr, count); }

QString gigabytes(double megabytes) { return QString::number(megabytes / 1024.0, 'f', 1); }

SkipReason already_running() { return {tr("was already running"), tr("were already running")}; }
SkipReason stopping() { return {tr("was stopping"), tr("were stopping")}; }
SkipReason not_running() { return {tr("was not running"), tr("were not running")}; }
SkipReason booting() { return {tr("was still booting"), tr("were still booting")}; }
SkipReason no_image() { return {tr("lacks its Android image"), tr("lack their Android image")}; }
SkipReason not_answering() { return {tr("was not answering"), tr("were not answering")}; }
SkipReason still_running() { return {tr("was still running"), tr("were still running")}; }

// Why a device that is not running cannot take a command for its guest.
SkipReason not_up_yet(const Device& device) {
    switch (device.state) {
        case DeviceState::Booting:
        case DeviceState::Starting:
            return booting();
        case DeviceState::Stopping:
            return stopping();
        case DeviceState::NotAnswering:
            return not_answering();
        case DeviceState::MissingImage:
            return no_image();
        default:
            return not_running();
    }
}

}  // namespace

// "Already running" is the fallback, so the states it would misdescribe, stopping and a missing
// image, must be tested first. A booting device that is not startable gets it too.
std::optional<SkipReason> startable(const Device& device) {
    if (device.startable()) return std::nullopt;
    if (device.state == DeviceState::Stopping) return stopping();
    if (device.state == DeviceState::MissingImage) return no_image();
    return already_running();
}

std::optional<SkipReason> stoppable(const Device& device) {
    // The serial decides, not running(), so a device still booting can be stopped once it has one.
    if (!device.serial.isEmpty() && device.state != DeviceState::Stopping) return std::nullopt;
    return device.state == DeviceState::Stopping ? stopping() : not_running();
}

std::optional<SkipReason> running(const Device& device) {
    if (device.running()) return std::nullopt;
    return not_up_yet(device);
}

std::optional<SkipReason> restorable(const Device& device) {
    if (device.running() || device.startable()) return std::nullopt;
    return not_up_yet(device);
}

std::optional<SkipReason> down(const Device& device) {
    if (!device.is_up()) return std::nullopt;
    return still_running();
}

// The most frequent known size wins, or the default when none is known. QMap iterates by ascending
// key and the comparison is >=, so a tie goes to the larger size: 2048, 2048, 4096, 4096 gives
// 4096.
qint64 typical_ram_mb(const QList<Device>& devices) {
    QMap<qint64, int> counts;
    for (const Device& device : devices)
        if (device.ram_mb) ++counts[*device.ram_mb];
    qint64 typical = veltrane::kDefaultRamMb;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= most) {
            most = it.value();
            typical = it.key();
        }
    return typical;
}

QString memory_budget(double free_mb, qint64 ram_mb, qint64 margin_mb) {
    const veltrane::MemoryRoom room = veltrane::memory_room(free_mb, ram_mb, margin_mb);
    if (room.more == 0)
        return tr("Memory fits no more at %1 GB + %2 GB to spare: %3 GB is free.")
            .arg(gigabytes(double(ram_mb)), gigabytes(double(margin_mb)), gigabytes(room.left_mb));
    // tr() has already replaced %n when arg() fills the numbered places.
    return tr("Memory fits %n more at %1 GB + %2 GB to spare, with %3 GB left.", int(room.more))
        .arg(gigabytes(double(ram_mb)), gigabytes(double(margin_mb)), gigabytes(room.left_mb));
}

}  // namespace device_fits
