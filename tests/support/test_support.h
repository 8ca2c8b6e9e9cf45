// Helpers shared by the tests: isolated folders and environment, files,
// and answering the window's modal message boxes.
#pragma once

#include "veltrane_error.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace test_support {

// Points HOME, APPDATA, LOCALAPPDATA, XDG_RUNTIME_DIR (POSIX) and the
// Android variables into a fresh temporary folder, so that nothing of the
// machine's own setup is seen, and ANDROID_ADB_SERVER_PORT at a port free now.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    QString path(const QString& relative = QString()) const;
    // The settings file as it is now; empty when there is none.
    QByteArray saved_settings() const;

private:
    QTemporaryDir dir_;
};

// A loopback TCP port that no one listens on now.
int free_tcp_port();

// Sets a variable of this process's environment, which the programs it
// starts inherit. Unlike qputenv, keeps characters outside the Windows
// ANSI code page, as a user profile such as C:\\Users\\田中 needs.
void set_environment(const char* name, const QString& value);

// Ends the process outright, leaving it no chance to clean up, as a crash
// or the task manager would: SIGKILL, or TerminateProcess on Windows.
bool kill_process(qint64 pid);

// The endings of the tools' file names on this host: "emulator.exe" and
// "avdmanager.bat" on Windows, none elsewhere.
#ifdef Q_OS_WIN
inline const QString kProgram = QStringLiteral(".exe"), kScript = QStringLiteral(".bat");
#else
inline const QString kProgram, kScript;
#endif

// Writes a file with its folders; returns its path.
QString write_file(const QString& path, const QByteArray& contents = QByteArray());
// What the file holds; empty when it cannot be read.
QByteArray read_file(const QString& path);

// A folder that must outlive whatever a test does beside it: canary.txt
// and sub/deep.txt in it. Whether both are still there, unchanged.
void plant_canary(const QString& folder);
bool canary_alive(const QString& folder);

// A symbolic link at `link` to `target` (relative or not); false where the
// system makes none for this test (Windows makes shortcuts instead).
bool make_link(const QString& target, const QString& link);

// A file laid out like an SDK: the given relative paths exist as files.
void make_sdk_files(const QString& root, const QStringList& relative_files);
// Emulator, adb, command-line tools and one Google Play image.
QStringList ready_sdk_files();

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPixmap icon_pixmap;
};

// Watches for modal message boxes and answers each with `answer`, after
// ticking the box's check box when `tick` says so, recording what they said.
// A box with a button of the object name `named` is answered with that one.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok, bool tick = false, const QString& named = {});
    ~BoxAnswerer();
    const QList<SeenBox>& seen() const;
    bool wait_for_boxes(int count, int timeout_ms = 5000) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The message of the VeltraneError the action raises, or "<no error>".
template <typename Action>
QString error_of(Action action) {
    try {
        action();
    } catch (const veltrane::VeltraneError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace test_support
