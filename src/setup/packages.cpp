#include "packages.h"

#include "android_sdk.h"
#include "parsers.h"
#include "progress_reader.h"
#include "processes.h"
#include "veltrane_error.h"
#include "worker_pool.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <memory>

namespace veltrane {

namespace {

// What the user reads for each package the setup installs; others by their id.
QString package_label(const QString& package) {
    static const QMap<QString, const char*> labels{
        {QStringLiteral("platform-tools"), QT_TRANSLATE_NOOP("Packages", "Android device tools")},
        {QStringLiteral("emulator"), QT_TRANSLATE_NOOP("Packages", "Android Emulator")},
        {QStringLiteral("platforms;android-35"), QT_TRANSLATE_NOOP("Packages", "Android 15 platform")},
        {QStringLiteral("system-images;android-35;google_apis_playstore;x86_64"),
         QT_TRANSLATE_NOOP("Packages", "Google Play Android image")},
    };
    const char* label = labels.value(package);
    return label ? QCoreApplication::translate("Packages", label) : package;
}

// Kills the installer when the limit passes, unless cancelled first. It
// waits on a pooled thread; once cancelled, that thread never touches the
// process again, so cancelling never waits for it.
class Watchdog {
public:
    Watchdog(platform::StreamingProcess& process, std::chrono::seconds limit) : state_(std::make_shared<State>()) {
        state_->process = &process;
        run_on_worker([state = state_, limit] {
            std::unique_lock lock(state->mutex);
            if (!state->cancelled.wait_for(lock, limit, [&] { return state->process == nullptr; })) {
                state->fired = true;
                state->process->kill();
            }
        });
    }
    ~Watchdog() { cancel(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    // Returns whether it fired.
    bool cancel() {
        std::lock_guard lock(state_->mutex);
        state_->process = nullptr;
        state_->cancelled.notify_all();
        return state_->fired;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cancelled;
        platform::StreamingProcess* process = nullptr;  // none once cancelled
        bool fired = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace

void install_sdk_package(const QString& sdkmanager, const QString& sdk, const QString& package, const SetupCallback& progress,
                         std::optional<std::chrono::seconds> watchdog_limit) {
    const QString label = package_label(package);
    report_progress(progress, label, QCoreApplication::translate("Packages", "Starting download and installation…"));

    const auto call = tool_calls::install_package(sdk, package);
    platform::StreamingRun run;
    run.program = sdkmanager.toStdString();
    run.arguments = utf8_strings(call.arguments);
    run.environment = utf8_strings(command_env().toStringList());
    std::unique_ptr<platform::StreamingProcess> installer;
    try {
        installer = platform::start_streaming(run);
    } catch (const std::exception& error) {
        throw VeltraneError(QCoreApplication::translate("Packages", "Could not start the installer for %1: %2.")
                                .arg(label, QString::fromUtf8(error.what())));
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
        throw VeltraneError(
            QCoreApplication::translate("Packages", "Installing %1 took too long. Check your connection and retry.").arg(label));
    if (exit_code != 0) {
        const QString reason = detail.isEmpty() ? QCoreApplication::translate("Packages", "Please retry.") : detail;
        throw VeltraneError(QCoreApplication::translate("Packages", "Could not install %1. %2").arg(label, reason));
    }
    report_progress(progress, label, QCoreApplication::translate("Packages", "Installed"), 100);
}

}  // namespace veltrane
