#include "setting_rules.h"

#include "printable.h"
#include "start_options.h"
#include "validators.h"

#include <QCoreApplication>

namespace veltrane::setting_rules {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Settings", text); }

// The value as it stands in the file, cut short when it is long.
QString shown(const Document& value) {
    QString text = printable(QString::fromStdString(value.dump(-1, ' ', false, Document::error_handler_t::replace)));
    if (text.size() > 60) text = text.left(59) + QStringLiteral("…");
    return text;
}

struct Sentences {
    const QString& path;
    QStringList list;

    void broken(const QString& key, const Document& value, const QString& may_be, const QString& used) {
        list << tr("%1 in the settings file %2 must be %3, not %4; %5.").arg(key, path, may_be, shown(value), used);
    }
};

const Document* member(const Document& document, const char* key) {
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
}

void check_whole(Sentences& sentences, const Document& document, const char* key, qint64 least, qint64 most,
                 const QString& what, const QString& used) {
    const Document* value = member(document, key);
    if (value && !whole(value, least, most))
        sentences.broken(QLatin1String(key), *value, what.arg(least).arg(most), used);
}

void check_boolean(Sentences& sentences, const Document& document, const char* key, const QString& shown_key, const QString& used) {
    const Document* value = member(document, key);
    if (value && !value->is_boolean()) sentences.broken(shown_key, *value, tr("true or false"), used);
}

void check_proxies(Sentences& sentences, const Document& document) {
    const Document* proxies = member(document, "proxies");
    if (!proxies) return;
    if (!proxies->is_object()) {
        sentences.broken(QStringLiteral("proxies"), *proxies, tr("an object of device names and proxies"),
                         tr("no device has a proxy"));
        return;
    }
    for (const auto& [name, value] : proxies->items())
        if (!proxy(value))
            sentences.broken(tr("The proxy of %1").arg(printable(QString::fromStdString(name))), value,
                             tr("HOST:PORT or [IPv6]:PORT as text"), tr("it starts without one"));
}

void check_start_options(Sentences& sentences, const Document& document) {
    const Document* all = member(document, "start_options");
    if (!all) return;
    if (!all->is_object()) {
        sentences.broken(QStringLiteral("start_options"), *all, tr("an object of device names and their options"),
                         tr("every device starts with the default options"));
        return;
    }
    for (const auto& [name, options] : all->items()) {
        const QString device = printable(QString::fromStdString(name));
        if (!options.is_object()) {
            sentences.broken(tr("The start options of %1").arg(device), options, tr("an object"), tr("none are used"));
            continue;
        }
        check_boolean(sentences, options, "headless", tr("headless of %1").arg(device), tr("false is used"));
        check_boolean(sentences, options, "boot_animation", tr("boot_animation of %1").arg(device), tr("true is used"));
        check_boolean(sentences, options, "restart", tr("restart of %1").arg(device), tr("restart_crashed is used"));
        const Document* gpu = member(options, "gpu");
        if (gpu && !gpu_mode(gpu))
            sentences.broken(tr("gpu of %1").arg(device), *gpu, tr("one of %1").arg(gpu_modes().join(QStringLiteral(", "))),
                             tr("the emulator's own choice is used"));
    }
}

}  // namespace

std::optional<qint64> whole(const Document* value, qint64 least, qint64 most) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (most < 0 || number > std::uint64_t(most)) return std::nullopt;
        return number >= std::uint64_t(std::max<qint64>(least, 0)) ? std::optional<qint64>(qint64(number)) : std::nullopt;
    }
    const auto number = value->get<std::int64_t>();
    return number >= least && number <= most ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QString> host_and_port(const Document* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (!is_host_and_port(text)) return std::nullopt;
    return text;
}

std::optional<QString> proxy(const Document& value) { return host_and_port(&value); }

std::optional<QString> gpu_mode(const Document* value) {
    if (!value || !value->is_string()) return std::nullopt;
    const QString mode = QString::fromStdString(value->get<std::string>());
    if (!gpu_modes().contains(mode)) return std::nullopt;
    return mode;
}

QStringList broken_rules(const Document& document, const QString& path) {
    Sentences sentences{path, {}};
    if (const Document* sdk = member(document, "sdk"); sdk && !sdk->is_string())
        sentences.broken(QStringLiteral("sdk"), *sdk, tr("a folder's path as text"), tr("no SDK folder is used"));
    check_whole(sentences, document, "open_count", 1, std::numeric_limits<qint64>::max(),
                tr("a whole number from %1 to %2"), tr("the window's own count is used"));
    check_proxies(sentences, document);
    check_start_options(sentences, document);
    check_boolean(sentences, document, "restart_crashed", QStringLiteral("restart_crashed"), tr("false is used"));
    if (const Document* target = member(document, "proxy_check_target"); target && !host_and_port(target))
        sentences.broken(QStringLiteral("proxy_check_target"), *target, tr("HOST:PORT as text, with a port from 1 to 65535"),
                         tr("%1 is used").arg(kDefaultProxyCheckTarget));
    check_whole(sentences, document, "memory_margin_mb", 0, kLargestMemoryMarginMb,
                tr("a whole number of megabytes from %1 to %2"), tr("%1 is used").arg(kDefaultMemoryMarginMb));
    check_whole(sentences, document, "start_parallel", 1, kMostStartParallel, tr("a whole number from %1 to %2"),
                tr("%1 is used").arg(kDefaultStartParallel));
    check_whole(sentences, document, "wall_interval_seconds", 1, kLongestWallInterval,
                tr("a whole number of seconds from %1 to %2"), tr("%1 is used").arg(kDefaultWallIntervalSeconds));
    check_whole(sentences, document, "log_panel_height", 1, kTallestLogPanel, tr("a whole number of pixels from %1 to %2"),
                tr("the panel's own height is used"));
    return sentences.list;
}

}  // namespace veltrane::setting_rules
