// A light handle on one Android SDK folder: the paths of its tools.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

class AndroidSdk {
public:
    explicit AndroidSdk(const QString& root);

    QString root;
    QString emulator;
    QString adb;
    std::optional<QString> avdmanager;  // absent without command-line tools

    // Raises VeltraneError naming the missing emulator and adb files.
    void check() const;
    // The environment for emulators: command_env() plus the SDK root.
    QProcessEnvironment env() const;
    // Installed Google Play system images as ids, newest API first.
    QStringList play_images() const;

    // adb -s SERIAL ARGS..., through _run.
    QString _adb(const QString& serial, const QStringList& arguments, int time_limit = 15) const;
};

// The first folder among the usual places that holds an emulator.
std::optional<QString> find_sdk();

// The environment for child processes, computed afresh at every call.
QProcessEnvironment command_env();

// Runs a tool and returns its standard output; raises VeltraneError on a
// start failure, a time-out or a non-zero exit.
QString _run(const QStringList& arguments, int time_limit = 30, const std::optional<QString>& input = std::nullopt);

// Paths under an SDK root, with this host's tool file names.
namespace sdk_paths {
QString join(const QString& folder, const QString& relative);
QString emulator(const QString& root);
QString adb(const QString& root);
QString avdmanager_in(const QString& tools_version_folder);
QString executable(const QString& name);  // "java" -> "java.exe" on Windows
}  // namespace sdk_paths

}  // namespace veltrane
