// What the driver reports about one AVD.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace veltrane {

// The RAM of an AVD whose config.ini does not say, as the emulator gives it.
constexpr int kDefaultRamMb = 2048;

// What an AVD needs and offers, read from its own files.
struct AvdInfo {
    QString name;
    QString image;              // system image id; empty when unknown
    bool image_present = true;  // that image's system.img exists
    bool play_enabled = false;  // a Google Play device
    std::optional<int> cores;   // hw.cpu.ncore
    std::optional<int> ram_mb;  // hw.ramSize
};

// Starting: a launch is under way, adb does not list it yet. Stopping: a
// stop was asked and its process still runs. NotAnswering: adb lists its
// emulator, whose console did not answer.
enum class DeviceState { Running, Booting, Starting, Stopping, Stopped, MissingImage, Crashed, NotAnswering };

// "Running", "Booting", "Starting", "Stopping", "Stopped", "Missing image",
// "Crashed" or "Not answering".
QString state_text(DeviceState state);

// The API level in a system image id: "35" of "system-images;android-35;…";
// empty when the id does not say.
QString api_level_of(const QString& image);

// An AVD as the device table shows it.
struct Device {
    QString name;
    QString serial;  // "emulator-" + console port; empty while adb does not list it
    DeviceState state = DeviceState::Stopped;
    // Measured inside a running guest: the private IPv4 address and the
    // lower-case MAC of the same interface; nothing when not measured.
    std::optional<QString> ip;
    std::optional<QString> mac;
    // From the AVD's own files: the API level of its image ("35"), and
    // whether it is a Google Play device; empty or nothing when unknown.
    QString api_level;
    std::optional<bool> play;
    // The RAM its emulator takes (hw.ramSize, else the emulator's default).
    std::optional<qint64> ram_mb;
    // For an emulator this program started, while it runs: its CPU share of
    // one core over the last interval, and its resident memory.
    std::optional<double> cpu_percent;
    std::optional<qint64> memory_mb;
    // For a running emulator this program started: the seconds from its
    // launch to the first look that found Android booted.
    std::optional<double> boot_seconds;
    // For a crashed one: the last lines of its log, and when its exit was
    // noticed, in milliseconds since the epoch.
    QString crash_log;
    qint64 crashed_ms = 0;
    // For one not answering: why, as a sentence.
    QString problem;

    bool operator==(const Device&) const = default;

    bool running() const { return state == DeviceState::Running; }
    // Stopped or crashed: a start may launch it.
    bool startable() const { return state == DeviceState::Stopped || state == DeviceState::Crashed; }
    // Its emulator is being launched, runs, or has not yet ended after a
    // stop: Starting, Booting, Running, Not answering or Stopping.
    bool is_up() const {
        return state == DeviceState::Starting || state == DeviceState::Booting || state == DeviceState::Running ||
               state == DeviceState::NotAnswering || state == DeviceState::Stopping;
    }
    // The value, "Unavailable" for a running guest that could not tell, else empty.
    QString ip_text() const { return shown(ip); }
    QString mac_text() const { return shown(mac); }

private:
    QString shown(const std::optional<QString>& value) const {
        if (value) return *value;
        return running() ? QCoreApplication::translate("Device", "Unavailable") : QString();
    }
};

// The cells the device table and `veltrane-cli devices` show alike: "yes" or
// "no", "12 %", "512 MB" or "1.5 GB"; empty when not known.
QString play_text(const Device& device);
QString cpu_text(const Device& device);
QString memory_text(double megabytes);

// "Lab_01 exited unexpectedly. Its log ends: …", the log's lines joined
// by " | " so that the sentence fits on one line.
QString crash_sentence(const Device& device);

}  // namespace veltrane
