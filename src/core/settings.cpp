#include "settings.h"

#include "bounded_file.h"
#include "file_lock.h"
#include "saved_file.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>

namespace veltrane {

namespace {

using Document = nlohmann::ordered_json;

// Deeper JSON is no settings file, and its copies would recurse that deep.
constexpr int kDeepestNesting = 64;

struct TooDeep {};

// UTF-8 with or without a byte-order mark, or UTF-16 with one, as UTF-8;
// nothing for text that is neither.
std::optional<QByteArray> utf8_of(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (!little && !big) return bytes;
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes.mid(2));
    if (decoder.hasError()) return std::nullopt;
    return text.toUtf8();
}

struct ReadFile {
    Document document = Document::object();
    QString unreadable;  // there, but not a JSON object this program can read: why
    QString failure;     // there, but it could not be read: the reason
};

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

ReadFile unreadable(const QString& why) { return {Document::object(), why, {}}; }

// Only a file that is not there at all is a first run.
ReadFile read_document(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    // Opened only when it is a regular file, never in a way that can wait.
    BoundedFile file(path);
    const auto bytes = file.read_all();
    // Larger than any settings file: unreadable, as broken JSON is.
    if (!bytes && file.is_open() && file.size() > kLargestDocument)
        return unreadable(Settings::tr("it is larger than %1 MiB").arg(kLargestDocument >> 20));
    if (!bytes) return {Document::object(), {}, file.reason()};
    const auto text = utf8_of(*bytes);
    if (!text) return unreadable(Settings::tr("it is neither UTF-8 nor UTF-16 with a byte-order mark"));
    // JSON never holds a NUL byte, which the parser would take for the end.
    if (text->contains('\0')) return unreadable(Settings::tr("it holds a NUL byte"));
    try {
        // The parser refuses malformed UTF-8 inside strings; outside them any
        // byte that is not JSON syntax is a parse error anyway.
        Document document = Document::parse(text->begin(), text->end(), [](int depth, Document::parse_event_t, Document&) {
            if (depth >= kDeepestNesting) throw TooDeep{};  // depth counts from 0 at the top
            return true;
        });
        if (document.is_object()) return {std::move(document), {}, {}};
        return unreadable(Settings::tr("it is JSON, but not an object of keys and values"));
    } catch (const Document::parse_error& error) {
        return unreadable(Settings::tr("it is not JSON (at byte %1)").arg(error.byte));
    } catch (const Document::exception&) {
        // Such as 1e999, which no number holds.
        return unreadable(Settings::tr("it holds a number beyond what a number can hold"));
    } catch (const TooDeep&) {
        return unreadable(Settings::tr("it is nested deeper than %1 levels").arg(kDeepestNesting));
    }
}

QString read_failure(const QString& path, const QString& reason) {
    return Settings::tr("The settings file %1 could not be read: %2.").arg(shown(path), reason);
}

// 2-space indentation, \u escapes for everything outside ASCII, no final
// line feed; replaced in one step, so that a crash or a full disk never
// leaves a half-written file.
void write_document(const QString& path, const Document& document) {
    const std::string text = document.dump(2, ' ', true);
    if (const auto reason = replace_contents(path, QByteArray::fromStdString(text)))
        throw VeltraneError(Settings::tr("Could not save the settings to %1: %2.").arg(shown(path), *reason));
}

}  // namespace

Settings::Settings(const QString& path) : path_(path) { reload(); }

void Settings::reload() {
    ReadFile read = read_document(path_);
    // What was read last stays while the file cannot be read.
    read_error_ = read.failure.isEmpty() ? QString() : read_failure(path_, read.failure);
    if (read_error_.isEmpty()) {
        saved_ = std::move(read.document);
        set_problems(read.unreadable);
    }
    document_ = saved_;
    for (const Change& change : unsaved_) change(document_);
}

void Settings::set_problems(const QString& unreadable) {
    if (unreadable.isEmpty()) {
        problems_ = setting_rules::broken_rules(saved_, shown(path_));
        return;
    }
    problems_ = {
        read_failure(path_, unreadable) + QLatin1Char(' ') +
        Settings::tr("Its settings are not used; the next save keeps it under another name beside it and starts a new one.")};
}

void Settings::discard_changes() {
    unsaved_.clear();
    document_ = saved_;
}

Settings Settings::hand_over() {
    Settings changes = *this;
    changes.notice_ = {};
    unsaved_.clear();
    return changes;
}

namespace keys = setting_rules::keys;

QString Settings::sdk() const { return text(keys::sdk); }

std::optional<qint64> Settings::open_count() const { return integer(keys::open_count); }

std::optional<int> Settings::log_panel_height() const {
    const auto pixels = integer(keys::log_panel_height);
    return pixels ? std::optional<int>(int(*pixels)) : std::nullopt;
}

Settings::WindowLayout Settings::window_layout() const {
    const auto found = document_.find(keys::window.name);
    if (found == document_.end() || !found->is_object()) return {};
    const auto part = [&](const setting_rules::Key& key) {
        const auto decoded =
            QByteArray::fromBase64Encoding(setting_rules::text(*found, key).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    };
    return {part(keys::window_geometry), part(keys::window_docks), part(keys::window_splitter), part(keys::window_columns)};
}

int Settings::wall_interval_seconds() const { return int(integer(keys::wall_interval_seconds).value()); }

QString Settings::proxy(const QString& avd_name) const { return proxies().value(avd_name); }

QMap<QString, QString> Settings::proxies() const { return setting_rules::device_texts(document_, keys::proxies); }

// "start_options": {"NAME": {"headless": true, "gpu": "host", "boot_animation": false, "restart": true}}
StartOptions Settings::start_options(const QString& avd_name) const {
    const Document& options = setting_rules::device_entry(document_, keys::start_options, avd_name);
    return {setting_rules::flag(options, keys::headless).value(), setting_rules::text(options, keys::gpu),
            setting_rules::flag(options, keys::boot_animation).value(), setting_rules::flag(options, keys::restart),
            place(avd_name)};
}

// "places": {"NAME": {"latitude": 48.137, "longitude": 11.575, "altitude": 520,
// "timezone": "Europe/Berlin", "network_speed": "edge", "network_latency": "edge"}}
Place Settings::place(const QString& avd_name) const {
    const Document& entry = setting_rules::device_entry(document_, keys::places, avd_name);
    Place place;
    const auto latitude = setting_rules::number(entry, keys::latitude);
    const auto longitude = setting_rules::number(entry, keys::longitude);
    if (latitude && longitude) place.location = Location{*latitude, *longitude, setting_rules::number(entry, keys::altitude)};
    place.time_zone = setting_rules::text(entry, keys::time_zone);
    place.speed = setting_rules::text(entry, keys::network_speed);
    place.latency = setting_rules::text(entry, keys::network_latency);
    return place;
}

void Settings::set_place(const QString& avd_name, const Place& place) {
    record([name = avd_name.toStdString(), place](Document& document) {
        Document& all = document[keys::places.name];
        if (!all.is_object()) all = Document::object();
        if (place.empty()) {
            all.erase(name);
            return;
        }
        Document entry = Document::object();
        if (place.location) {
            entry[keys::latitude.name] = place.location->latitude;
            entry[keys::longitude.name] = place.location->longitude;
            if (place.location->altitude) entry[keys::altitude.name] = *place.location->altitude;
        }
        if (!place.time_zone.isEmpty()) entry[keys::time_zone.name] = place.time_zone.toStdString();
        if (!place.speed.isEmpty()) entry[keys::network_speed.name] = place.speed.toStdString();
        if (!place.latency.isEmpty()) entry[keys::network_latency.name] = place.latency.toStdString();
        all[name] = entry;
    });
}

void Settings::set_start_options(const QString& avd_name, const StartOptions& options) {
    record([name = avd_name.toStdString(), options](Document& document) {
        Document& all = document[keys::start_options.name];
        if (!all.is_object()) all = Document::object();
        StartOptions without_place = options;
        without_place.place = {};
        if (without_place == StartOptions()) {
            all.erase(name);
            return;
        }
        Document entry = Document::object();
        entry[keys::headless.name] = options.headless;
        if (!options.gpu.isEmpty()) entry[keys::gpu.name] = options.gpu.toStdString();
        entry[keys::boot_animation.name] = options.boot_animation;
        if (options.restart) entry[keys::restart.name] = *options.restart;
        all[name] = entry;
    });
}

void Settings::forget(const QString& avd_name) {
    record([name = avd_name.toStdString()](Document& document) {
        for (const char* key : {keys::proxies.name, keys::start_options.name, keys::places.name}) {
            const auto found = document.find(key);
            if (found != document.end() && found->is_object()) found->erase(name);
        }
    });
}

bool Settings::restart_crashed() const { return flag(keys::restart_crashed).value(); }

QString Settings::proxy_check_target() const { return text(keys::proxy_check_target); }

bool Settings::restarts(const QString& avd_name) const { return start_options(avd_name).restart.value_or(restart_crashed()); }

qint64 Settings::memory_margin_mb() const { return integer(keys::memory_margin_mb).value(); }

int Settings::start_parallel() const { return int(integer(keys::start_parallel).value()); }

void Settings::set_restart_crashed(bool restart) {
    record([restart](Document& document) { document[keys::restart_crashed.name] = restart; });
}

void Settings::set_sdk(const QString& folder) {
    record([value = folder.toStdString()](Document& document) { document[keys::sdk.name] = value; });
}

void Settings::set_open_count(qint64 count) {
    record([count](Document& document) { document[keys::open_count.name] = count; });
}

void Settings::set_log_panel_height(int pixels) {
    record([pixels](Document& document) { document[keys::log_panel_height.name] = pixels; });
}

void Settings::set_window_layout(const WindowLayout& layout) {
    record([layout](Document& document) {
        Document window = Document::object();
        const auto part = [&](const setting_rules::Key& key, const QByteArray& state) {
            window[key.name] = state.toBase64().toStdString();
        };
        part(keys::window_geometry, layout.geometry);
        part(keys::window_docks, layout.docks);
        part(keys::window_splitter, layout.splitter);
        part(keys::window_columns, layout.columns);
        document[keys::window.name] = window;
    });
}

QString Settings::set_proxy(const QString& avd_name, const QString& text) {
    const QString proxy = validate_proxy(text);
    record([name = avd_name.toStdString(), value = proxy.toStdString()](Document& document) {
        // A hand-edited "proxies" that is not an object is replaced.
        Document& proxies = document[keys::proxies.name];
        if (!proxies.is_object()) proxies = Document::object();
        if (value.empty()) proxies.erase(name);
        else proxies[name] = value;
    });
    return proxy;
}

void Settings::record(Change change) {
    change(document_);
    unsaved_.push_back(std::move(change));
}

// An unreadable file is kept under a name of its own, never overwritten.
QString Settings::keep_aside() const {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = path_ + QStringLiteral(".unreadable-") + stamp;
    for (int number = 2; QFileInfo::exists(kept); ++number)
        kept = path_ + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(number);
    QFile file(path_);
    if (!file.rename(kept))
        throw VeltraneError(Settings::tr("Could not keep the unreadable settings file %1 as %2: %3.")
                                .arg(shown(path_), shown(kept), file.errorString()));
    return kept;
}

void Settings::save() {
    if (!save_within(kLockPatienceMs)) {
        const QString lock = path_ + QStringLiteral(".lock");
        throw VeltraneError(
            Settings::tr("Could not save the settings to %1: another program kept %2 locked.").arg(shown(path_), shown(lock)));
    }
}

bool Settings::try_save() { return save_within(0); }

bool Settings::save_within(int lock_wait_ms) {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) throw VeltraneError(Settings::tr("Could not create the settings folder %1.").arg(shown(folder)));
    // The window and veltrane-cli never interleave a read and a write.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!take_lock(lock, lock_wait_ms)) return false;
    ReadFile latest = read_document(path_);
    // A file that is there but cannot be read is never saved over.
    if (!latest.failure.isEmpty()) throw VeltraneError(read_failure(path_, latest.failure));
    QString kept;
    if (!latest.unreadable.isEmpty()) kept = keep_aside();
    for (const Change& change : unsaved_) change(latest.document);
    write_document(path_, latest.document);
    saved_ = latest.document;
    document_ = std::move(latest.document);
    unsaved_.clear();
    read_error_.clear();
    set_problems({});
    if (!kept.isEmpty() && notice_)
        notice_(Settings::tr("The settings file %1 could not be read, so it was kept as %2 and a new one was started.")
                    .arg(shown(path_), shown(kept)));
    return true;
}

}  // namespace veltrane
