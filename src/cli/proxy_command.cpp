// proxy NAME… HOST:PORT and proxy --clear: the proxy each device starts with.
#include "chosen_devices.h"
#include "commands.h"
#include "validators.h"
#include "veltrane_error.h"

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// proxy NAME… HOST:PORT sets; proxy --clear NAME…|--all and proxy NAME clear.
// Saving needs no adb: the proxies are saved first, and only then is it
// asked, briefly, which of the devices run.
int proxy_command(Invocation& run) {
    if (run.has("check")) return proxy_check_command(run);
    QStringList words = run.words;
    QString value;
    const QStringList avds = run.sdk.avds();
    if (!run.has("clear") && words.size() > 1) {
        if (avds.contains(words.last())) throw UsageError{Cli::tr("Give the proxy as HOST:PORT after the names, or --clear.")};
        value = words.takeLast();
    }
    if (!run.has("clear") && run.has("all")) throw UsageError{Cli::tr("--all clears proxies only, with --clear.")};
    const QStringList names = chosen_names(run, words, [&] { return avds; });
    // Checked before anything is saved.
    const QString proxy = validate_proxy(value);
    bool any = false;
    for (const QString& name : names)
        if (avds.contains(name)) {
            run.settings.set_proxy(name, proxy);
            any = true;
        }
    std::optional<QString> save_failure;
    try {
        if (any) run.settings.save();
    } catch (const VeltraneError& error) {
        save_failure = error.message();
    }
    std::optional<AndroidSdk::RunningNames> running;
    return act_on(run, names, Cli::tr("Saving the proxy of"), Cli::tr("Saved the proxy of"), [&](const QString& name) {
        if (!avds.contains(name)) throw VeltraneError(missing_avd(name));
        if (save_failure) throw VeltraneError(*save_failure);
        QString line;
        if (proxy.isEmpty()) {
            line = Cli::tr("Proxy cleared for %1.").arg(name);
        } else {
            if (!running) running = run.sdk.running_now();
            if (running->names.contains(name)) line = Cli::tr("Proxy saved for %1. Restart this emulator to apply it.").arg(name);
            else if (running->complete) line = Cli::tr("Proxy saved for %1. It applies from its next start.").arg(name);
            else line = Cli::tr("Proxy saved for %1. If its emulator is running, restart it to apply the proxy.").arg(name);
        }
        return Done{line, Json{{"name", name.toStdString()}, {"proxy", proxy.toStdString()}}};
    });
}

}  // namespace veltrane::cli
