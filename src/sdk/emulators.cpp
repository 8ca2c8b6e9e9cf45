// Starting an AVD on a free console port pair, and stopping an emulator.
#include "android_sdk.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "emulator_ports.h"
#include "launch_registry.h"
#include "ports.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFile>

#include <thread>

namespace veltrane {

namespace {

QString log_tail(const QString& path) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).right(1200).trimmed();
}

}  // namespace

int AndroidSdk::free_port() {
    for (int port = kFirstConsolePort; port < kConsolePortLimit; port += 2)
        if (platform::loopback_pair_free(port)) return port;
    throw VeltraneError(tr("No free Android Emulator console ports were found."));
}

int AndroidSdk::start(const QString& name, const QString& proxy_text, const StartOptions& options, tool_calls::Boot boot) const {
    const QString proxy = validate_proxy(proxy_text);
    if (!avds().contains(name)) throw VeltraneError(tr("AVD does not exist: %1").arg(name));
    const auto info = avd_info(name);
    if (info && !info->image_present)
        throw VeltraneError(tr("%1 cannot start: its Android image (%2) is not installed.")
                                .arg(name, info->image.isEmpty() ? tr("unknown") : info->image));
    if (is_running(name))
        throw VeltraneError(tr("AVD is already running: %1").arg(name));
    const int port = free_port();

    QDir().mkpath(paths::logs());
    const QString log = paths::emulator_log(name);
    platform::DetachedRun run;
    run.program = emulator.toStdString();
    run.arguments = utf8_strings(tool_calls::emulator_launch(name, port, proxy, options, boot));
    run.environment = utf8_strings(env().toStringList());
    run.log_path = log.toStdString();
    std::shared_ptr<platform::LaunchedProcess> process;
    try {
        process = platform::launch_detached(run);
    } catch (const platform::StartError& error) {
        throw VeltraneError(QString::fromUtf8(error.what()) + QLatin1Char('.'));
    }

    std::this_thread::sleep_for(driver_settings().launch_check_delay);
    if (process->has_exited()) {
        const QString tail = log_tail(log);
        throw VeltraneError(tr("%1 did not start. %2").arg(name, tail.isEmpty() ? tr("Check the emulator log.") : tail));
    }
    register_launch(root, name, std::move(process));
    return port;
}

void AndroidSdk::stop(const QString& serial) const {
    const auto port = emulator_console::port_of(serial);
    if (!port) throw VeltraneError(tr("%1 is not an emulator.").arg(serial));
    emulator_console::kill(*port, refresh_requests::kConsoleKillLimit);
}

}  // namespace veltrane
