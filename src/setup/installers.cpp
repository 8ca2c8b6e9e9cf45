#include "installers.h"

#include "android_sdk.h"
#include "extract.h"
#include "folders.h"
#include "removal.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace veltrane {

namespace {

// A work folder inside root, removed with its contents on every way out;
// a link found in it is removed, never followed.
class WorkFolder {
public:
    WorkFolder(const QString& root, const QString& prefix) : folder_(QDir(root).filePath(prefix + QStringLiteral("XXXXXX"))) {
        folder_.setAutoRemove(false);
        if (!folder_.isValid())
            throw VeltraneError(QCoreApplication::translate("Installers", "Could not create a work folder in %1.")
                                    .arg(QDir::toNativeSeparators(root)));
    }
    ~WorkFolder() { remove_folder(folder_.path()); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
};

// The first java launcher (in path order) whose folder is named bin.
QString find_java(const QString& folder) {
    QStringList found;
    for (QDirIterator it(folder, {sdk_paths::executable(QStringLiteral("java"))}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (QFileInfo(path).dir().dirName() == QLatin1String("bin")) found << path;
    }
    found.sort();
    return found.value(0);
}

// The hosts of the default archives (src/setup/CMakeLists.txt) by the name
// of who runs them; any other host, a mirror's, by its own name.
QString connecting_to(const QString& url) {
    const QString host = QUrl(url).host();
    if (host == QLatin1String("aka.ms")) return QCoreApplication::translate("Installers", "Connecting to Microsoft…");
    if (host == QLatin1String("dl.google.com")) return QCoreApplication::translate("Installers", "Connecting to Google…");
    return QCoreApplication::translate("Installers", "Connecting to %1…").arg(host.isEmpty() ? url : host);
}

}  // namespace

void install_java(const SetupCallback& progress, const QString& root, const SetupSources& sources) {
    const QString item = QCoreApplication::translate("Installers", "Java runtime");
    const QString home = QDir(root).filePath(QStringLiteral("Jdk21"));
    if (QFileInfo(QDir(home).filePath(QStringLiteral("bin/") + sdk_paths::executable(QStringLiteral("java")))).isFile()) {
        report_progress(progress, item, QCoreApplication::translate("Installers", "Already installed"), 100);
        return;
    }
    {
        report_progress(progress, item, connecting_to(sources.java_url));
        const WorkFolder work(root, QStringLiteral("java-"));
        const QString archive = work.filePath(QStringLiteral("jdk.zip"));
        download(sources.java_url, archive, item, progress,
                 sources.java_sha256.isEmpty() ? std::nullopt : std::optional<QString>(sources.java_sha256));
        report_progress(progress, item, QCoreApplication::translate("Installers", "Unpacking…"));
        const QString unpacked = work.filePath(QStringLiteral("unpacked"));
        extract_zip(archive, unpacked, UnpackLimits{qint64(VELTRANE_JAVA_UNPACKED_MB) << 20});
        const QString java = find_java(unpacked);
        if (java.isEmpty())
            throw VeltraneError(
                QCoreApplication::translate("Installers", "The Java download did not contain a Windows Java runtime."));
        replace_folder(QDir::cleanPath(QFileInfo(java).dir().absoluteFilePath(QStringLiteral(".."))), home);
    }
    report_progress(progress, item, QCoreApplication::translate("Installers", "Ready"), 100);
}

QString install_tools(const SetupCallback& progress, const QString& root, const QString& sdk, const SetupSources& sources) {
    const QString item = QCoreApplication::translate("Installers", "Android command-line tools");
    const QString latest = QDir(sdk).filePath(QStringLiteral("cmdline-tools/latest"));
    const QString sdkmanager = sdk_paths::sdkmanager_in(latest);
    if (QFileInfo(sdkmanager).isFile()) {
        report_progress(progress, item, QCoreApplication::translate("Installers", "Already installed"), 100);
        return sdkmanager;
    }
    report_progress(progress, item, connecting_to(sources.tools_url));
    const WorkFolder work(root, QStringLiteral("android-tools-"));
    const QString archive = work.filePath(QStringLiteral("tools.zip"));
    download(sources.tools_url, archive, item, progress, sources.tools_sha256);
    report_progress(progress, item, QCoreApplication::translate("Installers", "Unpacking…"));
    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    extract_zip(archive, unpacked, UnpackLimits{qint64(VELTRANE_TOOLS_UNPACKED_MB) << 20});
    const QString tools = QDir(unpacked).filePath(QStringLiteral("cmdline-tools"));
    if (!QFileInfo(sdk_paths::sdkmanager_in(tools)).isFile())
        throw VeltraneError(QCoreApplication::translate("Installers", "The Android download did not contain sdkmanager."));
    make_folder(QDir(sdk).filePath(QStringLiteral("cmdline-tools")));
    replace_folder(QDir::cleanPath(tools), latest);
    report_progress(progress, item, QCoreApplication::translate("Installers", "Ready"), 100);
    return sdkmanager;
}

}  // namespace veltrane
