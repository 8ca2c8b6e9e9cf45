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

namespace test_support {

IsolatedEnvironment::IsolatedEnvironment() {
    for (const char* name : {"HOME", "APPDATA", "LOCALAPPDATA"}) {
        const QString folder = path(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    // Windows programs find the user's home through USERPROFILE.
    qputenv("USERPROFILE", path(QStringLiteral("home")).toUtf8());
    for (const char* name : {"ANDROID_SDK_ROOT", "ANDROID_HOME", "ANDROID_USER_HOME", "ANDROID_AVD_HOME", "JAVA_HOME",
                             "ADB_LOCAL_TRANSPORT_MAX_PORT"})
        qunsetenv(name);
    // Suites run side by side: each environment has an adb server port of its own.
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(free_tcp_port()));
}

int free_tcp_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("no free TCP port on 127.0.0.1");
    return probe.serverPort();
}

QString IsolatedEnvironment::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QString write_file(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(contents);
    return path;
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

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer, bool tick) : state_(std::make_unique<State>()) {
    state_->timer.setInterval(10);
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get(), answer, tick] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        state->seen.append({box->windowTitle(), box->text(), box->icon(), box->iconPixmap()});
        if (tick && box->checkBox()) box->checkBox()->setChecked(true);
        QAbstractButton* button = box->button(answer);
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
