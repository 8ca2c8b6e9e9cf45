// adb's list of devices ("adb devices", host:devices, host:track-devices)
// read as values.
#pragma once

#include <QList>
#include <QString>

namespace veltrane {

// An emulator in "adb devices": online ("device"), or offline while its
// guest has not finished adb's handshake or is shutting down.
struct ListedEmulator {
    QString serial;
    bool online = false;
    bool operator==(const ListedEmulator&) const = default;
};
// Whether a serial is one an emulator can have: "emulator-PORT" with an even
// console port from 5554 to 5682, the ports adb's server is made to scan.
bool emulator_serial(const QString& serial);

// Emulator serials of an "adb devices" listing, in its order, each once.
// Other states (unauthorized, no permissions, …), other devices and serials
// no emulator can have are left out; so are the header and any daemon notice.
QList<ListedEmulator> listed_emulators(const QString& listing);

}  // namespace veltrane
