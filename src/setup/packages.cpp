#include "packages.h"

#include "android_sdk.h"
#include "process.h"
#include "veltrane_error.h"

#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltrane {

const QMap<QString, QString> PACKAGE_LABELS{
    {QStringLiteral("platform-tools"), QStringLiteral("Android device tools")},
    {QStringLiteral("emulator"), QStringLiteral("Android Emulator")},
    {QStringLiteral("platforms;android-35"), QStringLiteral("Android 15 platform")},
    {QStringLiteral("system-images;android-35;google_apis_playstore;x86_64"), QStringLiteral("Google Play Android image")},
};

const QRegularExpression PERCENT(QStringLiteral("(?<!\\d)(\\d{1,3})%"));

namespace {

constexpr qsizetype kLineCap = 4096;
constexpr qsizetype kRecentLines = 30;

// Kills the installer when the limit passes, unless cancelled first.
class Watchdog {
public:
    Watchdog(platform::StreamingProcess& process, std::chrono::seconds limit)
        : thread_([this, &process, limit] {
              std::unique_lock lock(mutex_);
              if (!cancelled_.wait_for(lock, limit, [this] { return stop_; })) {
                  fired_ = true;
                  process.kill();
              }
          }) {}
    ~Watchdog() { cancel(); }
    // Returns whether it fired.
    bool cancel() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cancelled_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};

class ProgressReader {
public:
    ProgressReader(const QString& label, const SetupCallback& progress) : label_(label), progress_(progress) {}

    void feed(char c) {
        if (c == '\r' || c == '\n') {
            end_line();
            return;
        }
        if (line_.size() < kLineCap) line_.append(c);
    }

    // The unfinished last line joins the last 30 for the message, unexamined.
    QString finish() {
        const QString rest = decode(line_).trimmed();
        if (!rest.isEmpty()) recent_ << rest;
        line_.clear();
        return recent_.join(QLatin1Char('\n')).right(1200);
    }

private:
    static QString decode(const QByteArray& bytes) { return QString::fromUtf8(platform::system_text_to_utf8(bytes.toStdString())); }

    void remember(const QString& line) {
        recent_ << line;
        if (recent_.size() > kRecentLines) recent_.removeFirst();
    }

    void end_line() {
        const QString line = decode(line_).trimmed();
        line_.clear();
        if (line.isEmpty()) return;
        remember(line);
        const auto match = PERCENT.match(line);
        if (match.hasMatch()) {
            const int value = std::min(match.captured(1).toInt(), 100);
            if (value != last_percent_) {
                last_percent_ = value;
                report(QStringLiteral("Installer progress: %1%").arg(value), value);
            }
        } else if (line.contains(QLatin1String("Downloading")) && last_percent_ < 0) {
            report(QStringLiteral("Downloading…"), std::nullopt);
        }
    }

    void report(const QString& detail, std::optional<int> percent) { report_progress(progress_, label_, detail, percent); }

    QString label_;
    SetupCallback progress_;
    QByteArray line_;
    QStringList recent_;
    int last_percent_ = -1;
};

}  // namespace

void _run_package(const QString& sdkmanager, const QString& sdk, const QString& package, const SetupCallback& progress,
                  std::optional<std::chrono::seconds> watchdog_limit) {
    const QString label = PACKAGE_LABELS.value(package, package);
    report_progress(progress, label, QStringLiteral("Starting download and installation…"));

    const auto call = tool_calls::install_package(sdk, package);
    platform::StreamingRun run;
    run.program = sdkmanager.toStdString();
    run.arguments = utf8_strings(call.arguments);
    run.environment = utf8_strings(command_env().toStringList());
    std::unique_ptr<platform::StreamingProcess> installer;
    try {
        installer = platform::start_streaming(run);
    } catch (const std::exception& error) {
        throw VeltraneError(QStringLiteral("Could not start the installer for %1: %2.").arg(label, QString::fromUtf8(error.what())));
    }

    Watchdog watchdog(*installer, watchdog_limit.value_or(std::chrono::seconds(call.time_limit)));
    QString answers = call.input.value_or(QString());
    answers.replace(QLatin1Char('\n'), QString::fromLatin1(platform::native_line_end()));
    installer->write_input(answers.toStdString());  // an installer that closed its input needs no answers
    installer->close_input();

    ProgressReader reader(label, progress);
    char buffer[4096];
    while (const std::size_t read = installer->read_output(buffer, sizeof buffer))
        for (std::size_t i = 0; i < read; ++i) reader.feed(buffer[i]);
    const QString detail = reader.finish();
    const int exit_code = installer->wait();
    const bool timed_out = watchdog.cancel();

    if (timed_out)
        throw VeltraneError(QStringLiteral("Installing %1 took too long. Check your connection and retry.").arg(label));
    if (exit_code != 0)
        throw VeltraneError(QStringLiteral("Could not install %1. ").arg(label) +
                            (detail.isEmpty() ? QStringLiteral("Please retry.") : detail));
    report_progress(progress, label, QStringLiteral("Installed"), 100);
}

}  // namespace veltrane
