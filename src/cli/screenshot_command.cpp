// screenshot: a PNG file of each running device's screen.
#include "chosen_devices.h"
#include "commands.h"
#include "screenshots.h"
#include "veltrane_error.h"

#include <QDir>
#include <QSaveFile>

namespace veltrane::cli {

namespace {

// QSaveFile writes to a temporary file and puts it in place only at commit, so a failed or short
// write leaves an earlier picture of that name as it was. The tests run in order and stop at the
// first that fails, whose error the message carries.
void save(const QString& file, const QByteArray& picture) {
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(picture) != picture.size() || !saved.commit())
        throw VeltraneError(Cli::tr("Could not save %1: %2.").arg(QDir::toNativeSeparators(file), saved.errorString()));
}

}  // namespace

int screenshot_command(Invocation& run) {
    const QString folder = QDir(run.value("out").value_or(QStringLiteral("."))).absolutePath();
    const QStringList names = chosen_names(run, run.words, [&] { return online_names(run.sdk); });
    if (!QDir().mkpath(folder))
        throw VeltraneError(Cli::tr("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    const Screenshots screenshots(run.sdk);
    return act_on(run, names, Cli::tr("Taking a screenshot of"), Cli::tr("Took a screenshot of"), [&](const QString& name) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        // The picture is taken before save opens anything, so a capture that throws touches no
        // file. The name depends on the device alone: a second run into the same folder replaces
        // the first picture.
        save(file, screenshots.take(name, serial_of(run.sdk, name)));
        const QString shown = QDir::toNativeSeparators(file);
        return Done{Cli::tr("Saved the screen of %1 to %2.").arg(name, shown),
                    {{"name", name.toStdString()}, {"file", shown.toStdString()}}};
    });
}

}  // namespace veltrane::cli
