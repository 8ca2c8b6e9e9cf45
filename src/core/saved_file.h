// Saving a file that the window and veltrane-cli both read and write, or
// one in a folder the user names.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrane {

// Writes the bytes beside the file as PATH.veltrane-saving, flushed to the
// disk, and renames that over the file in one step: a reader, or a crash,
// finds the old contents or the new ones, never a mix. Only this program
// names a file so; what an interrupted save left there is written over by
// the next. The file is this user's alone (0600 on POSIX), whatever it was
// before. Call only under the file's lock. Returns the operating system's
// reason when it fails.
std::optional<QString> replace_contents(const QString& path, const QByteArray& bytes);

// The same for a file in a folder the user names, which no lock of ours
// guards: the draft's name is this process's own. A link at the path is
// replaced, never followed; a regular file there keeps its permissions.
std::optional<QString> replace_user_file(const QString& path, const QByteArray& bytes);

}  // namespace veltrane
