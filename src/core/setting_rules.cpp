/*
 * Checks values of the settings document against the rules of their keys. The getters look a
 * member up, drop it when it breaks its rule and then turn to the key's default, if it has one.
 * The report walks the same keys with the same check, going down into devices and members, so a
 * value is reported exactly when the getters would refuse it. The document is not changed here.
 */
#include "setting_rules.h"

#include "place.h"
#include "printable.h"
#include "start_options.h"
#include "validators.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>

namespace veltrane::setting_rules {

namespace {

// The keys' texts are marked for translation under this same context; under another one they would
// not be found.
QString tr(const char* text) { return QCoreApplication::translate("Settings", text); }

// A JSON integer from `least` to `most`; an unsigned one beyond 64 signed
// bits never is.
bool is_whole(const Document& value, qint64 least, qint64 most) {
    if (!value.is_number_integer()) return false;
    // Compared as unsigned, because a value above the signed range would turn negative in a cast.
    // A negative `least` counts as 0 here, since an unsigned value is never below that.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return most >= 0 && number <= std::uint64_t(most) && number >= std::uint64_t(std::max<qint64>(least, 0));
    }
    const auto number = value.get<std::int64_t>();
    return number >= least && number <= most;
}

QString text_of(const Document& value) { return QString::fromStdString(value.get<std::string>()); }

bool keeps_rule(const Key& key, const Document& value) {
    switch (key.kind) {
        case Kind::Whole:
            return is_whole(value, key.least, key.most);
        case Kind::Switch:
            return value.is_boolean();
        case Kind::Text:
            return value.is_string();
        case Kind::HostAndPort:
            // Trimmed here and again in text_or_default, so that text with spaces around it passes
            // the rule and is also read without them.
            return value.is_string() && is_host_and_port(text_of(value).trimmed());
        case Kind::GpuMode:
            return value.is_string() && gpu_modes().contains(text_of(value));
        case Kind::Number:
            // Integers count as numbers too: for an altitude, 520 and 520.5 both pass.
            return value.is_number() && value.get<double>() >= double(key.least) && value.get<double>() <= double(key.most);
        case Kind::TimeZone:
            return value.is_string() && QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(value.get<std::string>()));
        case Kind::Speed:
            return value.is_string() && network_speeds().contains(text_of(value));
        case Kind::Latency:
            return value.is_string() && network_latencies().contains(text_of(value));
        // Just the container is judged here. Its entries and members are checked one by one where
        // they are read or reported, so a bad one does not cost the others.
        case Kind::PerDevice:
        case Kind::Object:
            return value.is_object();
    }
    return false;
}

// Points into `object`, so the result lasts while that is neither changed nor destroyed.
const Document* member(const Document& object, const Key& key) {
    const auto found = object.find(key.name);
    return found == object.end() ? nullptr : &*found;
}

// The value when there is one that keeps the key's rule, else nothing.
const Document* usable(const Document* value, const Key& key) { return value && keeps_rule(key, *value) ? value : nullptr; }

// Expects a value that has passed usable(), or null; it does not check the type again.
QString text_or_default(const Document* value, const Key& key) {
    if (value) return key.kind == Kind::HostAndPort ? text_of(*value).trimmed() : text_of(*value);
    const auto* fallback = std::get_if<const char*>(&key.fallback);
    return fallback ? QString::fromUtf8(*fallback) : QString();
}

QString shown_default(const Fallback& fallback) {
    if (const auto* number = std::get_if<qint64>(&fallback)) return QString::number(*number);
    if (const auto* on = std::get_if<bool>(&fallback)) return *on ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto* text = std::get_if<const char*>(&fallback)) return QString::fromUtf8(*text);
    return {};
}

QString may_be(const Key& key) {
    if (key.kind == Kind::Whole || key.kind == Kind::Number) return tr(key.may_be).arg(key.least).arg(key.most);
    if (key.kind == Kind::GpuMode) return tr(key.may_be).arg(gpu_modes().join(QStringLiteral(", ")));
    if (key.kind == Kind::Speed) return tr(key.may_be).arg(network_speeds().join(QStringLiteral(", ")));
    if (key.kind == Kind::Latency) return tr(key.may_be).arg(network_latencies().join(QStringLiteral(", ")));
    return tr(key.may_be);
}

// A key without a text of its own names its default: for start_parallel this gives "4 is used".
QString instead(const Key& key) { return key.instead ? tr(key.instead) : tr("%1 is used").arg(shown_default(key.fallback)); }

// The value as it stands in the file, cut short when it is long.
QString shown(const Document& value) {
    // The replace handler puts a substitute for malformed UTF-8, where the default one would
    // throw. Control characters are escaped before the cut, so the limit counts what is displayed.
    QString text = printable(QString::fromStdString(value.dump(-1, ' ', false, Document::error_handler_t::replace)));
    // 59 characters and the ellipsis make 60 at most.
    if (text.size() > 60) text = text.left(59) + QStringLiteral("…");
    return text;
}

// Collects the sentences while check() calls itself for nested values. It holds the path by
// reference, so it must not outlive the caller's string.
struct Sentences {
    const QString& path;
    QStringList list;

    // The value, which `shown_key` names, and what it holds, against the key's
    // rule; `device` is the device whose entry holds it, if any.
    void check(const Key& key, const Document& value, const QString& shown_key, const QString& device = {}) {
        if (!keeps_rule(key, value)) {
            list << tr("%1 in the settings file %2 must be %3, not %4; %5.")
                        .arg(shown_key, path, may_be(key), shown(value), instead(key));
            // What is inside a broken value is not looked at: it may not even be an object, and
            // one sentence covers it.
            return;
        }
        if (key.kind == Kind::PerDevice) {
            for (const auto& [name, entry] : value.items()) {
                const QString entry_device = printable(QString::fromStdString(name));
                // An entry's name is a sentence part with a gap: for a device Pixel it gives "The
                // proxy of Pixel".
                check(*key.entry, entry, tr(key.entry->name).arg(entry_device), entry_device);
            }
        }
        // A member is named after the device if there is one, as in "latitude of Pixel", else
        // after its parent, as in "geometry of window". Members that no key declares are passed
        // over.
        for (const Key* inner : key.members)
            if (const Document* found = member(value, *inner))
                check(*inner, *found, tr("%1 of %2").arg(QLatin1String(inner->name), device.isEmpty() ? shown_key : device),
                      device);
    }
};

}  // namespace

std::optional<qint64> integer(const Document& object, const Key& key) {
    if (const Document* value = usable(member(object, key), key)) return value->get<qint64>();
    if (const auto* fallback = std::get_if<qint64>(&key.fallback)) return *fallback;
    return std::nullopt;
}

std::optional<bool> flag(const Document& object, const Key& key) {
    if (const Document* value = usable(member(object, key), key)) return value->get<bool>();
    if (const auto* fallback = std::get_if<bool>(&key.fallback)) return *fallback;
    return std::nullopt;
}

// Reads no default: the keys of this kind declare none, and nothing lets a caller tell a missing
// coordinate from 0.
std::optional<double> number(const Document& object, const Key& key) {
    if (const Document* value = usable(member(object, key), key)) return value->get<double>();
    return std::nullopt;
}

QString text(const Document& object, const Key& key) { return text_or_default(usable(member(object, key), key), key); }

// The result refers into `object` or to a shared empty object, so callers can read members from it
// without a null check. It must not be used after `object` changes.
const Document& device_entry(const Document& object, const Key& key, const QString& device) {
    static const Document none = Document::object();
    const Document* all = usable(member(object, key), key);
    if (!all) return none;
    const auto found = all->find(device.toStdString());
    return found != all->end() && keeps_rule(*key.entry, *found) ? *found : none;
}

// A device whose value breaks the rule is left out of the map, not listed with a default.
QMap<QString, QString> device_texts(const Document& object, const Key& key) {
    QMap<QString, QString> texts;
    const Document* all = usable(member(object, key), key);
    if (!all) return texts;
    for (const auto& [name, value] : all->items())
        if (const Document* entry = usable(&value, *key.entry))
            texts.insert(QString::fromStdString(name), text_or_default(entry, *key.entry));
    return texts;
}

// A key that is missing is no broken rule and gets no sentence.
QStringList broken_rules(const Document& document, const QString& path) {
    Sentences sentences{path, {}};
    for (const Key* key : keys::all)
        if (const Document* value = member(document, *key)) sentences.check(*key, *value, QLatin1String(key->name));
    return sentences.list;
}

}  // namespace veltrane::setting_rules
