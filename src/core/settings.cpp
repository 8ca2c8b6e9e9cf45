#include "settings.h"

#include "bounded_file.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>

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
    bool unreadable = false;  // there, but not a JSON object this program can read
};

ReadFile read_document(const QString& path) {
    BoundedFile file(path);
    if (file.missing()) return {};
    const auto bytes = file.read_all();
    if (!bytes) return {Document::object(), true};
    const auto text = utf8_of(*bytes);
    // JSON never holds a NUL byte, which the parser would take for the end.
    if (!text || text->contains('\0')) return {Document::object(), true};
    try {
        // The parser refuses malformed UTF-8 inside strings; outside them any
        // byte that is not JSON syntax is a parse error anyway.
        Document document = Document::parse(text->begin(), text->end(), [](int depth, Document::parse_event_t, Document&) {
            if (depth >= kDeepestNesting) throw TooDeep{};  // depth counts from 0 at the top
            return true;
        });
        if (document.is_object()) return {std::move(document), false};
    } catch (const Document::exception&) {
    } catch (const TooDeep&) {
    }
    return {Document::object(), true};
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// 2-space indentation, \u escapes for everything outside ASCII, no final
// line feed; written beside the old file and renamed over it, so that a
// crash or a full disk never leaves a half-written file.
void write_document(const QString& path, const Document& document) {
    QSaveFile file(path);
    const std::string text = document.dump(2, ' ', true);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw VeltraneError(Settings::tr("Could not save the settings to %1: %2.").arg(shown(path), file.errorString()));
}

const Document* member(const Document& document, const char* key) {
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
}

}  // namespace

Settings::Settings(const QString& path) : path_(path) { reload(); }

void Settings::reload() {
    document_ = read_document(path_).document;
    for (const Change& change : unsaved_) change(document_);
}

QString Settings::sdk() const {
    const Document* value = member(document_, "sdk");
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

std::optional<qint64> Settings::open_count() const {
    const Document* value = member(document_, "open_count");
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        if (count == 0 || count > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(count);
    }
    const auto count = value->get<std::int64_t>();
    return count > 0 ? std::optional<qint64>(count) : std::nullopt;
}

QString Settings::proxy(const QString& avd_name) const { return proxies().value(avd_name); }

QMap<QString, QString> Settings::proxies() const {
    QMap<QString, QString> proxies;
    const Document* found = member(document_, "proxies");
    if (!found || !found->is_object()) return proxies;
    for (const auto& [name, proxy] : found->items())
        if (proxy.is_string()) proxies.insert(QString::fromStdString(name), QString::fromStdString(proxy.get<std::string>()));
    return proxies;
}

// "start_options": {"NAME": {"headless": true, "gpu": "host", "boot_animation": false, "restart": true}}
StartOptions Settings::start_options(const QString& avd_name) const {
    StartOptions options;
    const Document* all = member(document_, "start_options");
    if (!all || !all->is_object()) return options;
    const auto found = all->find(avd_name.toStdString());
    if (found == all->end() || !found->is_object()) return options;
    const Document* headless = member(*found, "headless");
    const Document* gpu = member(*found, "gpu");
    const Document* animation = member(*found, "boot_animation");
    if (headless && headless->is_boolean()) options.headless = headless->get<bool>();
    if (gpu && gpu->is_string() && gpu_modes().contains(QString::fromStdString(gpu->get<std::string>())))
        options.gpu = QString::fromStdString(gpu->get<std::string>());
    if (animation && animation->is_boolean()) options.boot_animation = animation->get<bool>();
    const Document* restart = member(*found, "restart");
    if (restart && restart->is_boolean()) options.restart = restart->get<bool>();
    return options;
}

void Settings::set_start_options(const QString& avd_name, const StartOptions& options) {
    record([name = avd_name.toStdString(), options](Document& document) {
        Document& all = document["start_options"];
        if (!all.is_object()) all = Document::object();
        if (options == StartOptions()) {
            all.erase(name);
            return;
        }
        Document entry = Document::object();
        entry["headless"] = options.headless;
        if (!options.gpu.isEmpty()) entry["gpu"] = options.gpu.toStdString();
        entry["boot_animation"] = options.boot_animation;
        if (options.restart) entry["restart"] = *options.restart;
        all[name] = entry;
    });
}

void Settings::forget(const QString& avd_name) {
    record([name = avd_name.toStdString()](Document& document) {
        for (const char* key : {"proxies", "start_options"}) {
            const auto found = document.find(key);
            if (found != document.end() && found->is_object()) found->erase(name);
        }
    });
}

bool Settings::restart_crashed() const {
    const Document* value = member(document_, "restart_crashed");
    return value && value->is_boolean() && value->get<bool>();
}

bool Settings::restarts(const QString& avd_name) const {
    return start_options(avd_name).restart.value_or(restart_crashed());
}

qint64 Settings::memory_margin_mb() const {
    const Document* value = member(document_, "memory_margin_mb");
    if (value && value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(kLargestMemoryMarginMb))
        return qint64(value->get<std::uint64_t>());
    return kDefaultMemoryMarginMb;
}

void Settings::set_restart_crashed(bool restart) {
    record([restart](Document& document) { document["restart_crashed"] = restart; });
}

void Settings::set_sdk(const QString& folder) {
    record([value = folder.toStdString()](Document& document) { document["sdk"] = value; });
}

void Settings::set_open_count(qint64 count) {
    record([count](Document& document) { document["open_count"] = count; });
}

QString Settings::set_proxy(const QString& avd_name, const QString& text) {
    const QString proxy = validate_proxy(text);
    record([name = avd_name.toStdString(), value = proxy.toStdString()](Document& document) {
        // A hand-edited "proxies" that is not an object is replaced.
        Document& proxies = document["proxies"];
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

// Temporary files of saves that were interrupted, older than a minute.
void Settings::remove_leftovers() const {
    const QFileInfo settings_file(path_);
    static const QRegularExpression leftover(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDateTime minute_ago = QDateTime::currentDateTime().addSecs(-60);
    for (const QFileInfo& entry : settings_file.dir().entryInfoList({settings_file.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (leftover.match(entry.fileName().mid(settings_file.fileName().size())).hasMatch() && entry.lastModified() < minute_ago)
            QFile::remove(entry.filePath());
}

void Settings::save() {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        throw VeltraneError(Settings::tr("Could not create the settings folder %1.").arg(shown(folder)));
    // The window and veltrane-cli never interleave a read and a write.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        throw VeltraneError(Settings::tr("Could not save the settings to %1: another program kept %2 locked.")
                                .arg(shown(path_), shown(lock.fileName())));
    remove_leftovers();
    ReadFile latest = read_document(path_);
    QString kept;
    if (latest.unreadable) kept = keep_aside();
    for (const Change& change : unsaved_) change(latest.document);
    write_document(path_, latest.document);
    document_ = std::move(latest.document);
    unsaved_.clear();
    if (!kept.isEmpty() && notice_)
        notice_(Settings::tr("The settings file %1 could not be read, so it was kept as %2 and a new one was started.")
                    .arg(shown(path_), shown(kept)));
}

}  // namespace veltrane
