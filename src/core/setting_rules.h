// What each key of the settings file may hold, shared by the settings'
// reads, which fall back to a key's default for a value that breaks its
// rule, and the sentences that tell the user of each such value.
#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace veltrane::setting_rules {

using Document = nlohmann::ordered_json;

// What a key without a usable value reads as.
constexpr qint64 kDefaultMemoryMarginMb = 1024;
constexpr int kDefaultStartParallel = 4;
constexpr int kDefaultWallIntervalSeconds = 3;
inline const QString kDefaultProxyCheckTarget = QStringLiteral("play.googleapis.com:443");

// Ranges of the whole-number keys.
constexpr qint64 kLargestMemoryMarginMb = 65536;
constexpr qint64 kMostStartParallel = 16;
constexpr qint64 kLongestWallInterval = 3600;
constexpr qint64 kTallestLogPanel = 10000;

// A JSON integer (not 3.0, not "3") from `least` to `most`, else nothing.
std::optional<qint64> whole(const Document* value, qint64 least, qint64 most);
// HOST:PORT or [IPv6]:PORT with a port from 1 to 65535, as text.
std::optional<QString> host_and_port(const Document* value);
// A proxy as the window saves it.
std::optional<QString> proxy(const Document& value);
// A GPU mode that the emulator knows.
std::optional<QString> gpu_mode(const Document* value);

// One sentence for each value in the file that breaks its key's rule,
// saying the key, the value, what it may be and what is used instead;
// `path` is the file as shown to the user.
QStringList broken_rules(const Document& document, const QString& path);

}  // namespace veltrane::setting_rules
