// Bringing a target number of Google Play emulators up: stopped ones
// started, new ones created, paced by the machine's free memory.
#pragma once

#include "avd_files.h"
#include "device_survey.h"
#include "inventory.h"
#include "launcher.h"
#include "start_options.h"
#include "start_pacer.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane {

class Opener : public MemoryCheck {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    // `survey` tells which AVDs are up, `files` creates the AVDs the target
    // needs beside the stopped ones, and `launcher` starts them.
    Opener(const Inventory& inventory, const DeviceSurvey& survey, const AvdFiles& files, const Launcher& launcher)
        : inventory_(inventory), survey_(survey), files_(files), launcher_(launcher) {}

    struct OpenRequest {
        qint64 target = 0;
        QString image, profile;  // for devices that have to be created
        QMap<QString, QString> proxies;
        QMap<QString, StartOptions> start_options;
        // Memory to keep free beside each new emulator's RAM; nothing skips
        // the memory check.
        std::optional<qint64> memory_margin_mb;
        // How many starts overlap their survival checks.
        int parallel = 1;
        // Also stops the newest Google Play emulators beyond the target.
        bool exact = false;
        // Told each AVD whose start was accepted, from the job's thread, in
        // the order the starts began.
        std::function<void(const QString&)> started;
    };
    struct Failure {
        QString name, message;
    };
    struct Opened {
        QStringList started;
        int total = 0;
        bool stopped = false;        // ended before reaching the target
        QString stop_reason;         // why, unless the user asked it to stop: "Stopped at 23 of 40: …"
        QList<Failure> failures;     // starts that failed, each skipped
        QList<Failure> skipped;      // stopped AVDs it cannot open, and why
        QStringList stopped_extras;  // with `exact`: the emulators beyond the target that were stopped
    };
    // What open_count() would do now, started and stopped in their order;
    // new devices by the names they would get. Memory and failures aside.
    struct Plan {
        QStringList open;  // Google Play emulators up
        QStringList to_start, to_stop;
    };
    Plan plan(const OpenRequest& request) const;
    // Makes at least `target` Google Play emulators active; stop_requested
    // is asked before each start and ends the job early when it says so.
    // A start that fails is skipped; StartPacer ends the job early when
    // memory runs short or starts keep failing, and any other failure ends
    // it with its sentence as the stop reason: what was opened is kept.
    // With `exact`, the newest emulators beyond the target are stopped
    // instead; one that does not stop is a failure.
    Opened open_count(const OpenRequest& request, const std::function<void(const QString&)>& progress = {},
                      const std::function<bool()>& stop_requested = {}) const;
    // Nothing when the free memory, less `taken_mb`, covers the AVD's RAM
    // plus the margin, or cannot be read; else a sentence such as
    // "1.4 GB of memory is free and Lab_24 needs 2.0 GB plus 1.0 GB to spare."
    std::optional<QString> memory_shortage(const QString& name, qint64 margin_mb, qint64 taken_mb = 0) const override;
    // The AVD's RAM: hw.ramSize, else 2048 MB.
    qint64 ram_mb(const QString& name) const override;

private:
    // The devices an opening works with, as they are when it begins.
    struct Choice {
        QStringList open;        // Google Play emulators up, in the list's order
        QStringList stopped;     // Google Play AVDs that may start, in the list's order
        QList<Failure> skipped;  // the other stopped AVDs, and why
        QSet<QString> taken;     // names a new AVD must not have
        // The device to open next: the first stopped one, else a new
        // Veltrane_NN.
        QString next() const;
        // Counts it as opened, whichever it was.
        void take(const QString& name);
    };
    Choice choose() const;
    // The `count` emulators of `open` launched last, newest first; those
    // this program did not launch count as the oldest.
    static QStringList newest(const QStringList& open, qsizetype count);
    // Stops each of them, a few at once, beyond the `target` to keep.
    void stop_extras(const QStringList& names, qint64 target, Opened& opened,
                     const std::function<void(const QString&)>& progress) const;
    // Starts devices of the choice, paced by `StartPacer`, until the target
    // is open or the job stops, creating new ones once none is stopped.
    void open_paced(const OpenRequest& request, Choice& choice, Opened& opened,
                    const std::function<void(const QString&)>& progress, const std::function<bool()>& stop_requested) const;

    const Inventory& inventory_;
    const DeviceSurvey& survey_;
    const AvdFiles& files_;
    const Launcher& launcher_;
};

}  // namespace veltrane
