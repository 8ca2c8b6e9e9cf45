// The whole first-run installation.
#pragma once

#include "android_sdk.h"
#include "download.h"
#include "setup_sources.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane {

extern const QStringList kPackages;

// What the sequence asks of the machine; tests stand in for both.
struct MachineFacts {
    std::function<QString()> architecture;
    std::function<std::optional<quint64>(const QString&)> free_bytes;
};
MachineFacts this_machine();

struct InstalledSdk {
    QString sdk;   // the managed SDK folder
    QString note;  // what to do about virtualization; empty when it works
};

InstalledSdk install_android(const SetupCallback& progress, const SetupSources& sources = default_sources(),
                             const MachineFacts& machine = this_machine());

// Empty when the emulator reports usable acceleration, else the note.
QString acceleration_note(const AndroidSdk& sdk);

}  // namespace veltrane
