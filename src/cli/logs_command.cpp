// logs NAME [--follow] [--lines N]: the end of a device's emulator log.
#include "bounded_file.h"
#include "chosen_devices.h"
#include "commands.h"
#include "output.h"
#include "paths.h"
#include "veltrane_error.h"

#include <QDir>
#include <QStringDecoder>

#include <cstdio>
#include <thread>

namespace veltrane::cli {

using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kDefaultLogLines = 50;
constexpr qint64 kMostLogLines = 100000;
// How far back the lines asked for are looked for, and the size of each read.
constexpr qint64 kLongestLogTail = qint64(8) << 20;
constexpr qint64 kLogChunk = 64 * 1024;

}  // namespace

// The last lines of the log, then with --follow what is added, from the
// start again when a new emulator start replaces the file. Read in chunks:
// a log can grow to gigabytes, or be one endless line.
int logs_command(Invocation& run) {
    const QString& name = run.words[0];
    require_avd(run.sdk, name);
    const qint64 lines = number_option(run.value("lines"), "lines", kDefaultLogLines, kMostLogLines);
    const QString path = paths::emulator_log(name);
    std::optional<BoundedFile> log(std::in_place, path);
    if (log->missing())
        throw VeltraneError(Cli::tr("%1 has no emulator log yet (%2).").arg(name, QDir::toNativeSeparators(path)));
    if (!log->is_open())
        throw VeltraneError(
            Cli::tr("The emulator log %1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), log->reason()));
    QStringDecoder decoder(QStringConverter::Utf8);
    bool line_open = false;
    const bool follow = run.has("follow");
    // With --json: the lines in one document; with --follow, a JSON line for
    // each line as it comes.
    QString pending;
    QStringList kept_lines;
    const auto show = [&](const QString& text) {
        if (!run.json) return print(text);
        pending += text;
        for (qsizetype end = pending.indexOf(QLatin1Char('\n')); end >= 0; end = pending.indexOf(QLatin1Char('\n'))) {
            QString line = pending.left(end);
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            pending.remove(0, end + 1);
            if (follow)
                print(QString::fromStdString(Json{{"name", name.toStdString()}, {"line", line.toStdString()}}.dump()) +
                      QLatin1Char('\n'));
            else kept_lines << line;
        }
    };
    const auto copy = [&](qint64 position) {
        for (qint64 end = log->size(); position < end;) {
            const QByteArray chunk = log->read(position, std::min(kLogChunk, end - position));
            if (chunk.isEmpty()) break;
            show(decoder.decode(chunk));
            std::fflush(stdout);
            line_open = !chunk.endsWith('\n');
            position += chunk.size();
        }
        return position;
    };
    qint64 position = copy(log->start_of_last_lines(lines, kLongestLogTail));
    if (!follow) {
        if (run.json) {
            if (!pending.isEmpty()) kept_lines << pending;
            print_json({{"name", name.toStdString()}, {"lines", json_list(kept_lines)}});
        } else if (line_open) {
            print(QStringLiteral("\n"));
        }
        return 0;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        log.emplace(path);
        if (!log->is_open()) continue;
        if (log->size() < position) {
            position = 0;
            decoder.resetState();
        }
        position = copy(position);
    }
}

}  // namespace veltrane::cli
