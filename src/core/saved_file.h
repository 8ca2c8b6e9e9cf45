// Saving a file that the window and veltrane-cli both read and write.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane {

// Writes the bytes beside the file as PATH.veltrane-saving, flushed to the
// disk, and renames that over the file in one step: a reader, or a crash,
// finds the old contents or the new ones, never a mix. Only this program
// names a file so; what an interrupted save left there is written over by
// the next. Call only under the file's lock. Returns the operating
// system's reason when it fails.
std::optional<QString> replace_contents(const QString& path, const QByteArray& bytes);

}  // namespace veltrane
