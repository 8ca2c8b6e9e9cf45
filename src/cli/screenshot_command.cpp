// screenshot: a PNG file of each running device's screen.
#include "chosen_devices.h"
#include "commands.h"
#include "removal.h"
#include "saved_file.h"
#include "screenshots.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane::cli {

namespace {

// A stalled guest holds its picture for the whole time limit: the others go on meanwhile.
constexpr int kScreenshotsAtOnce = 64;

// The file itself is replaced: a link there is not followed to somewhere
// outside the folder.
void save(const QString& file, const QByteArray& picture) {
    const QString shown = QDir::toNativeSeparators(file);
    if (QFileInfo(file).isDir() && !is_link(file))
        throw VeltraneError(Cli::tr("Could not save %1: a folder of that name is in the way.").arg(shown));
    if (const auto reason = replace_user_file(file, picture))
        throw VeltraneError(Cli::tr("Could not save %1: %2.").arg(shown, *reason));
}

}  // namespace

int screenshot_command(Invocation& run) {
    const QString folder = QDir(run.value("out").value_or(QStringLiteral("."))).absolutePath();
    const FleetNow fleet(run.sdk);
    const QStringList names = chosen_names(run, run.words, [&] { return online_names(fleet); });
    if (!QDir().mkpath(folder))
        throw VeltraneError(Cli::tr("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    const Screenshots screenshots(run.sdk);
    return act_on(
        run, names, Cli::tr("Taking a screenshot of"), Cli::tr("Took a screenshot of"),
        [&](const QString& name) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
            save(file, screenshots.take(name, serial_of(fleet, name)));
            const QString shown = QDir::toNativeSeparators(file);
            return Done{Cli::tr("Saved the screen of %1 to %2.").arg(name, shown),
                        {{"name", name.toStdString()}, {"file", shown.toStdString()}}};
        },
        at_once(kScreenshotsAtOnce));
}

}  // namespace veltrane::cli
