// The emulators this program started, until they exit: they may not yet
// be visible to adb, and must not be started twice.
#pragma once

#include "process.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace veltrane {

// The SDK folder made absolute with links resolved; lower-cased where
// file names ignore case, so that one folder typed two ways is one SDK.
QString normalised_root(const QString& root);

// Records a started emulator under (normalised SDK root, AVD name).
void register_launch(const QString& sdk_root, const QString& name, std::shared_ptr<platform::LaunchedProcess> process);

// Drops every entry whose process has exited, then returns the names of
// the remaining entries of this SDK.
QStringList live_launches(const QString& sdk_root);

}  // namespace veltrane
