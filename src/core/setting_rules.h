// What each key of the settings file may hold, declared once per key and
// read both by the settings' getters, which fall back to a key's default for
// a value that breaks its rule, and by the sentences that tell the user of
// each such value.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <span>
#include <variant>

namespace veltrane::setting_rules {

using Document = nlohmann::ordered_json;

enum class Kind {
    Whole,        // a JSON integer (not 3.0, not "3") from `least` to `most`
    Switch,       // true or false
    Text,         // any text
    HostAndPort,  // HOST:PORT or [IPv6]:PORT as text, with a port from 1 to 65535; read trimmed
    GpuMode,      // a GPU mode the emulator knows, as text
    Number,       // a JSON number from `least` to `most`
    TimeZone,     // an IANA time zone name Qt knows, as text
    Speed,        // a network speed name the emulator knows, as text
    Latency,      // a network latency name the emulator knows, as text
    PerDevice,    // an object of device names, each value keeping `entry`'s rule
    Object,       // an object whose `members` keep their own rules
};

// What a key without a usable value reads as; none: nothing.
using Fallback = std::variant<std::monostate, qint64, bool, const char*>;

// One key. Its sentence texts are in the "Settings" translation context.
struct Key {
    // In the file; for a device's entry, how a sentence names it ("The proxy of %1").
    const char* name;
    Kind kind;
    qint64 least = 0;
    qint64 most = 0;
    Fallback fallback = {};
    // What it must be: %1 and %2 are a whole number's range, %1 a GPU mode's choices.
    const char* may_be = nullptr;
    // What is used instead of a value that breaks the rule; none: "DEFAULT is used".
    const char* instead = nullptr;
    const Key* entry = nullptr;
    std::span<const Key* const> members = {};
};

namespace keys {

inline constexpr Key sdk{.name = "sdk",
                         .kind = Kind::Text,
                         .fallback = "",
                         .may_be = QT_TRANSLATE_NOOP("Settings", "a folder's path as text"),
                         .instead = QT_TRANSLATE_NOOP("Settings", "no SDK folder is used")};
inline constexpr Key open_count{.name = "open_count",
                                .kind = Kind::Whole,
                                .least = 1,
                                .most = std::numeric_limits<qint64>::max(),
                                .may_be = QT_TRANSLATE_NOOP("Settings", "a whole number from %1 to %2"),
                                .instead = QT_TRANSLATE_NOOP("Settings", "the window's own count is used")};

inline constexpr Key device_proxy{.name = QT_TRANSLATE_NOOP("Settings", "The proxy of %1"),
                                  .kind = Kind::HostAndPort,
                                  .may_be = QT_TRANSLATE_NOOP("Settings", "HOST:PORT or [IPv6]:PORT as text"),
                                  .instead = QT_TRANSLATE_NOOP("Settings", "it starts without one")};
inline constexpr Key proxies{.name = "proxies",
                             .kind = Kind::PerDevice,
                             .may_be = QT_TRANSLATE_NOOP("Settings", "an object of device names and proxies"),
                             .instead = QT_TRANSLATE_NOOP("Settings", "no device has a proxy"),
                             .entry = &device_proxy};

// A device's start options; a sentence names each "KEY of DEVICE".
inline constexpr Key headless{
    .name = "headless", .kind = Kind::Switch, .fallback = false, .may_be = QT_TRANSLATE_NOOP("Settings", "true or false")};
inline constexpr Key boot_animation{
    .name = "boot_animation", .kind = Kind::Switch, .fallback = true, .may_be = QT_TRANSLATE_NOOP("Settings", "true or false")};
// None: restart_crashed decides.
inline constexpr Key restart{.name = "restart",
                             .kind = Kind::Switch,
                             .may_be = QT_TRANSLATE_NOOP("Settings", "true or false"),
                             .instead = QT_TRANSLATE_NOOP("Settings", "restart_crashed is used")};
// Empty: the emulator's own choice.
inline constexpr Key gpu{.name = "gpu",
                         .kind = Kind::GpuMode,
                         .fallback = "",
                         .may_be = QT_TRANSLATE_NOOP("Settings", "one of %1"),
                         .instead = QT_TRANSLATE_NOOP("Settings", "the emulator's own choice is used")};
inline constexpr const Key* start_option_keys[] = {&headless, &boot_animation, &restart, &gpu};
inline constexpr Key device_start_options{.name = QT_TRANSLATE_NOOP("Settings", "The start options of %1"),
                                          .kind = Kind::Object,
                                          .may_be = QT_TRANSLATE_NOOP("Settings", "an object"),
                                          .instead = QT_TRANSLATE_NOOP("Settings", "none are used"),
                                          .members = start_option_keys};
inline constexpr Key start_options{.name = "start_options",
                                   .kind = Kind::PerDevice,
                                   .may_be = QT_TRANSLATE_NOOP("Settings", "an object of device names and their options"),
                                   .instead = QT_TRANSLATE_NOOP("Settings", "every device starts with the default options"),
                                   .entry = &device_start_options};

// A device's place; a sentence names each "KEY of DEVICE".
inline constexpr Key latitude{.name = "latitude",
                              .kind = Kind::Number,
                              .least = -90,
                              .most = 90,
                              .may_be = QT_TRANSLATE_NOOP("Settings", "a number of degrees from %1 to %2"),
                              .instead = QT_TRANSLATE_NOOP("Settings", "it has no location")};
inline constexpr Key longitude{.name = "longitude",
                               .kind = Kind::Number,
                               .least = -180,
                               .most = 180,
                               .may_be = QT_TRANSLATE_NOOP("Settings", "a number of degrees from %1 to %2"),
                               .instead = QT_TRANSLATE_NOOP("Settings", "it has no location")};
inline constexpr Key altitude{.name = "altitude",
                              .kind = Kind::Number,
                              .least = -1000,
                              .most = 100000,
                              .may_be = QT_TRANSLATE_NOOP("Settings", "a number of metres from %1 to %2"),
                              .instead = QT_TRANSLATE_NOOP("Settings", "the emulator's own altitude is used")};
inline constexpr Key time_zone{.name = "timezone",
                               .kind = Kind::TimeZone,
                               .fallback = "",
                               .may_be = QT_TRANSLATE_NOOP("Settings", "a time zone name such as Europe/Berlin"),
                               .instead = QT_TRANSLATE_NOOP("Settings", "the PC's own time zone is used")};
inline constexpr Key network_speed{.name = "network_speed",
                                   .kind = Kind::Speed,
                                   .fallback = "",
                                   .may_be = QT_TRANSLATE_NOOP("Settings", "one of %1"),
                                   .instead = QT_TRANSLATE_NOOP("Settings", "the network is not limited")};
inline constexpr Key network_latency{.name = "network_latency",
                                     .kind = Kind::Latency,
                                     .fallback = "",
                                     .may_be = QT_TRANSLATE_NOOP("Settings", "one of %1"),
                                     .instead = QT_TRANSLATE_NOOP("Settings", "the network is not delayed")};
inline constexpr const Key* place_keys[] = {&latitude, &longitude, &altitude, &time_zone, &network_speed, &network_latency};
inline constexpr Key device_place{.name = QT_TRANSLATE_NOOP("Settings", "The place of %1"),
                                  .kind = Kind::Object,
                                  .may_be = QT_TRANSLATE_NOOP("Settings", "an object"),
                                  .instead = QT_TRANSLATE_NOOP("Settings", "it has none"),
                                  .members = place_keys};
inline constexpr Key places{.name = "places",
                            .kind = Kind::PerDevice,
                            .may_be = QT_TRANSLATE_NOOP("Settings", "an object of device names and their places"),
                            .instead = QT_TRANSLATE_NOOP("Settings", "no device has a place"),
                            .entry = &device_place};

inline constexpr Key restart_crashed{
    .name = "restart_crashed", .kind = Kind::Switch, .fallback = false, .may_be = QT_TRANSLATE_NOOP("Settings", "true or false")};
inline constexpr Key proxy_check_target{
    .name = "proxy_check_target",
    .kind = Kind::HostAndPort,
    .fallback = "play.googleapis.com:443",
    .may_be = QT_TRANSLATE_NOOP("Settings", "HOST:PORT as text, with a port from 1 to 65535")};
inline constexpr Key memory_margin_mb{.name = "memory_margin_mb",
                                      .kind = Kind::Whole,
                                      .least = 0,
                                      .most = 65536,
                                      .fallback = qint64{1024},
                                      .may_be = QT_TRANSLATE_NOOP("Settings", "a whole number of megabytes from %1 to %2")};
inline constexpr Key start_parallel{.name = "start_parallel",
                                    .kind = Kind::Whole,
                                    .least = 1,
                                    .most = 16,
                                    .fallback = qint64{4},
                                    .may_be = QT_TRANSLATE_NOOP("Settings", "a whole number from %1 to %2")};
inline constexpr Key wall_interval_seconds{.name = "wall_interval_seconds",
                                           .kind = Kind::Whole,
                                           .least = 1,
                                           .most = 3600,
                                           .fallback = qint64{3},
                                           .may_be = QT_TRANSLATE_NOOP("Settings", "a whole number of seconds from %1 to %2")};
inline constexpr Key log_panel_height{.name = "log_panel_height",
                                      .kind = Kind::Whole,
                                      .least = 1,
                                      .most = 10000,
                                      .may_be = QT_TRANSLATE_NOOP("Settings", "a whole number of pixels from %1 to %2"),
                                      .instead = QT_TRANSLATE_NOOP("Settings", "the panel's own height is used")};

// The window as it was left, each part as Qt saves it, in base64; a part
// that Qt cannot read is ignored.
inline constexpr Key window_geometry{.name = "geometry",
                                     .kind = Kind::Text,
                                     .fallback = "",
                                     .may_be = QT_TRANSLATE_NOOP("Settings", "the window's saved state as base64 text"),
                                     .instead = QT_TRANSLATE_NOOP("Settings", "the window's own is used")};
inline constexpr Key window_docks{.name = "docks",
                                  .kind = Kind::Text,
                                  .fallback = "",
                                  .may_be = QT_TRANSLATE_NOOP("Settings", "the window's saved state as base64 text"),
                                  .instead = QT_TRANSLATE_NOOP("Settings", "the window's own is used")};
inline constexpr Key window_splitter{.name = "splitter",
                                     .kind = Kind::Text,
                                     .fallback = "",
                                     .may_be = QT_TRANSLATE_NOOP("Settings", "the window's saved state as base64 text"),
                                     .instead = QT_TRANSLATE_NOOP("Settings", "the window's own is used")};
inline constexpr Key window_columns{.name = "columns",
                                    .kind = Kind::Text,
                                    .fallback = "",
                                    .may_be = QT_TRANSLATE_NOOP("Settings", "the window's saved state as base64 text"),
                                    .instead = QT_TRANSLATE_NOOP("Settings", "the window's own is used")};
inline constexpr const Key* window_keys[] = {&window_geometry, &window_docks, &window_splitter, &window_columns};
inline constexpr Key window{.name = "window",
                            .kind = Kind::Object,
                            .may_be = QT_TRANSLATE_NOOP("Settings", "an object"),
                            .instead = QT_TRANSLATE_NOOP("Settings", "the window opens at its own size and layout"),
                            .members = window_keys};

// The keys of the file itself, in the order their sentences are told.
inline constexpr const Key* all[] = {
    &sdk,
    &open_count,
    &proxies,
    &start_options,
    &places,
    &restart_crashed,
    &proxy_check_target,
    &memory_margin_mb,
    &start_parallel,
    &wall_interval_seconds,
    &log_panel_height,
    &window,
};

}  // namespace keys

// The key's member of `object` when it keeps the key's rule, else the key's
// default: nothing, or empty text, for a key without one.
std::optional<qint64> integer(const Document& object, const Key& key);
std::optional<bool> flag(const Document& object, const Key& key);
std::optional<double> number(const Document& object, const Key& key);
QString text(const Document& object, const Key& key);
// A per-device key's entry for the device when both keep their rules, else
// an empty object.
const Document& device_entry(const Document& object, const Key& key, const QString& device);
// Every entry of a per-device key whose values are text, by device name:
// those that keep the entries' rule.
QMap<QString, QString> device_texts(const Document& object, const Key& key);

// One sentence for each value in the file that breaks its key's rule,
// saying the key, the value, what it may be and what is used instead;
// `path` is the file as shown to the user.
QStringList broken_rules(const Document& document, const QString& path);

}  // namespace veltrane::setting_rules
