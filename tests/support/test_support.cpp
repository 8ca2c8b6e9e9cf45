#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdlib>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace test_support {

IsolatedEnvironment::IsolatedEnvironment() {
    for (const char* name : {"HOME", "APPDATA", "LOCALAPPDATA"}) {
        const QString folder = path(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        set_environment(name, folder);
    }
    // Windows programs find the user's home through USERPROFILE.
    set_environment("USERPROFILE", path(QStringLiteral("home")));
    for (const char* name : {"ANDROID_SDK_ROOT", "ANDROID_HOME", "ANDROID_USER_HOME", "ANDROID_AVD_HOME", "JAVA_HOME",
                             "ADB_LOCAL_TRANSPORT_MAX_PORT"})
        qunsetenv(name);
#ifdef Q_OS_WIN
    // Windows finds a user's home in the account's profile, whatever
    // USERPROFILE says: the Android tools are sent to the test's instead.
    set_environment("ANDROID_USER_HOME", path(QStringLiteral("home/.android")));
#else
    // Emulators write their discovery files under the runtime folder, and
    // without one under /run/user/UID, the desktop's own.
    const QString runtime = path(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set_environment("XDG_RUNTIME_DIR", runtime);
#endif
    // Suites run side by side: each environment has an adb server port of its own.
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(free_tcp_port()));
}

int free_tcp_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("no free TCP port on 127.0.0.1");
    return probe.serverPort();
}

void set_environment(const char* name, const QString& value) {
#ifdef Q_OS_WIN
    if (::_wputenv_s(QString::fromLatin1(name).toStdWString().c_str(), value.toStdWString().c_str()) != 0)
        qFatal("cannot set %s", name);
#else
    qputenv(name, value.toUtf8());
#endif
}

bool kill_process(qint64 pid) {
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!process) return false;
    const bool ended = ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return ended;
#else
    return ::kill(pid_t(pid), SIGKILL) == 0;
#endif
}

QString IsolatedEnvironment::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QByteArray IsolatedEnvironment::saved_settings() const {
    QFile file(path(QStringLiteral("appdata/Veltrane/settings.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString write_file(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(contents);
    return path;
}

void plant_canary(const QString& folder) {
    write_file(folder + "/canary.txt", "canary");
    write_file(folder + "/sub/deep.txt", "deep");
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool canary_alive(const QString& folder) {
    return read_file(folder + "/canary.txt") == "canary" && read_file(folder + "/sub/deep.txt") == "deep";
}

bool make_link(const QString& target, const QString& link) {
#ifdef Q_OS_WIN
    Q_UNUSED(target);
    Q_UNUSED(link);
    return false;
#else
    QDir().mkpath(QFileInfo(link).absolutePath());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

void make_sdk_files(const QString& root, const QStringList& relative_files) {
    for (const QString& relative : relative_files) write_file(QDir(root).filePath(relative));
}

QStringList ready_sdk_files() {
#ifdef Q_OS_WIN
    return {QStringLiteral("emulator/emulator.exe"), QStringLiteral("platform-tools/adb.exe"),
            QStringLiteral("cmdline-tools/latest/bin/avdmanager.bat"),
            QStringLiteral("system-images/android-35/google_apis_playstore/x86_64/system.img")};
#else
    return {QStringLiteral("emulator/emulator"), QStringLiteral("platform-tools/adb"),
            QStringLiteral("cmdline-tools/latest/bin/avdmanager"),
            QStringLiteral("system-images/android-35/google_apis_playstore/x86_64/system.img")};
#endif
}

struct BoxAnswerer::State {
    QTimer timer;
    QList<SeenBox> seen;
};

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer, bool tick, const QString& named)
    : state_(std::make_unique<State>()) {
    state_->timer.setInterval(10);
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get(), answer, tick, named] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        state->seen.append({box->windowTitle(), box->text(), box->icon(), box->iconPixmap()});
        if (tick && box->checkBox()) box->checkBox()->setChecked(true);
        QAbstractButton* button = named.isEmpty() ? nullptr : box->findChild<QAbstractButton*>(named);
        if (!button) button = box->button(answer);
        if (button) button->click();
        else box->reject();
    });
    state_->timer.start();
}

BoxAnswerer::~BoxAnswerer() = default;

const QList<SeenBox>& BoxAnswerer::seen() const { return state_->seen; }

bool BoxAnswerer::wait_for_boxes(int count, int timeout_ms) const {
    return QTest::qWaitFor([&] { return state_->seen.size() >= count; }, timeout_ms);
}

}  // namespace test_support
