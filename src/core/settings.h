// The settings file, settings.json: one JSON object shared by the window
// and veltrane-cli, whose unknown keys and key order are kept.
#pragma once

#include "paths.h"
#include "setting_rules.h"
#include "start_options.h"

#include <QCoreApplication>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace veltrane {

// Reads come from the last load. A change applies at once to what this
// object reads and is remembered; save() re-reads the file under a lock
// beside it, applies the remembered changes and replaces the file
// atomically, so that two programs saving never undo each other's keys.
class Settings {
    Q_DECLARE_TR_FUNCTIONS(Settings)

public:
    explicit Settings(const QString& path = paths::settings_file());

    const QString& path() const { return path_; }
    // Reads the file again, then re-applies changes not yet saved. A file
    // that is missing or not a JSON object reads as empty; one that is there
    // but cannot be read leaves what was read before, and read_error() says so.
    void reload();
    // "The settings file PATH could not be read: REASON." after the last
    // load, else empty. Saves fail the same way while it lasts.
    const QString& read_error() const { return read_error_; }
    // What the user must be told of the file as last loaded: that it is
    // there but is no JSON object this program reads (its settings are not
    // used, and the next save keeps it aside), or a sentence for each value
    // that breaks its key's rule, whose key then reads as its default.
    // Nothing in the file changes because of them.
    const QStringList& problems() const { return problems_; }

    // Each read follows its key's rule in setting_rules::keys.
    QString sdk() const;                       // empty unless a string
    std::optional<qint64> open_count() const;  // a JSON integer above 0
    QString proxy(const QString& avd_name) const;
    // Only proxies that keep the rule; empty when "proxies" is not an object.
    QMap<QString, QString> proxies() const;

    // With the device's place.
    StartOptions start_options(const QString& avd_name) const;
    Place place(const QString& avd_name) const;
    // "Restart emulators that exit unexpectedly", off unless set.
    bool restart_crashed() const;
    // Whether the device is started again after a crash: its own choice,
    // else restart_crashed().
    bool restarts(const QString& avd_name) const;
    // Memory that must stay free beside a new emulator's RAM before it
    // starts ("memory_margin_mb"), in megabytes.
    qint64 memory_margin_mb() const;
    // How many emulator starts overlap their survival checks in an opening
    // or a start of several ("start_parallel"), from 1 to kMostStartParallel.
    static constexpr int kDefaultStartParallel = int(std::get<qint64>(setting_rules::keys::start_parallel.fallback));
    static constexpr int kMostStartParallel = int(setting_rules::keys::start_parallel.most);
    int start_parallel() const;
    // HOST:PORT that a proxy check asks each proxy to reach ("proxy_check_target").
    QString proxy_check_target() const;
    // Seconds between two looks at the screens of the window's wall
    // ("wall_interval_seconds").
    int wall_interval_seconds() const;
    // The emulator log panel's height in the window, as the user left it,
    // in pixels.
    std::optional<int> log_panel_height() const;
    // The window as it was left ("window"), each part as Qt saved it; a part
    // not kept, or not base64, is empty.
    struct WindowLayout {
        QByteArray geometry, docks, splitter, columns;
        bool operator==(const WindowLayout&) const = default;
    };
    WindowLayout window_layout() const;

    void set_sdk(const QString& folder);
    // The options but their place, which set_place() keeps.
    void set_start_options(const QString& avd_name, const StartOptions& options);
    // An empty place clears the device's.
    void set_place(const QString& avd_name, const Place& place);
    // Drops the device's proxy, start options and place, as when it is deleted.
    void forget(const QString& avd_name);
    void set_open_count(qint64 count);
    void set_log_panel_height(int pixels);
    void set_window_layout(const WindowLayout& layout);
    void set_restart_crashed(bool restart);
    // Validates the proxy and returns it trimmed, as it is saved; an empty
    // one clears the device's proxy. Raises VeltraneError when invalid.
    QString set_proxy(const QString& avd_name, const QString& text);

    // Raises VeltraneError with the reason when the file cannot be read or
    // written; the changes are kept for the next save. A file there that cannot be
    // read is first kept under settings.json.unreadable-YYYYMMDD-HHMMSS, and
    // the notice handler gets a sentence naming both files.
    void save();
    // The same without waiting for the lock: false, with nothing done, while
    // another program holds it.
    bool try_save();
    // Forgets the changes not saved: reads show the file as last read.
    void discard_changes();
    // The changes not saved, to be saved by the copy returned (on another
    // thread, say): this object reads them until its next reload() or
    // discard_changes(), but no longer saves them.
    Settings hand_over();
    void set_notice_handler(std::function<void(const QString&)> handler) { notice_ = std::move(handler); }

private:
    using Document = nlohmann::ordered_json;
    using Change = std::function<void(Document&)>;
    void record(Change change);
    // The key as this object reads it now.
    std::optional<qint64> integer(const setting_rules::Key& key) const { return setting_rules::integer(document_, key); }
    std::optional<bool> flag(const setting_rules::Key& key) const { return setting_rules::flag(document_, key); }
    QString text(const setting_rules::Key& key) const { return setting_rules::text(document_, key); }
    void set_problems(const QString& unreadable);
    static constexpr int kLockPatienceMs = 10000;
    bool save_within(int lock_wait_ms);
    QString keep_aside() const;

    QString path_;
    Document saved_ = Document::object();  // the file as last read or written
    Document document_;                    // saved_ with the changes not saved
    std::vector<Change> unsaved_;
    QString read_error_;
    QStringList problems_;
    std::function<void(const QString&)> notice_;
};

}  // namespace veltrane
