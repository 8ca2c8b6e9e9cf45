// The emulators this program started, kept in a file that the window and
// veltrane-cli share: which process each one is, whether a stop was asked
// for, and whether it ended without one. An emulator that exits while its
// record says nobody asked it to has crashed, whichever program notices.
#pragma once

#include "paths.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QLockFile;

namespace veltrane {

struct LaunchRecord {
    enum class Phase {
        Launching,  // started, not yet past the start check
        Running,
        Stopping,    // a stop was asked through this program
        Crashed,     // exited with no stop asked; kept until started or dismissed
        Restarting,  // a program has taken it on to start it again
    };
    QString sdk;  // normalised SDK root
    Phase phase = Phase::Launching;
    qint64 pid = 0;
    quint64 process_start = 0;  // tells a reused process id from ours
    QString executable;         // the file name the system gave the process
    int port = 0;               // console port
    qint64 launched_ms = 0;     // milliseconds since the epoch, as every time here
    qint64 booted_ms = 0;       // when a look first found Android booted; 0 before
    qint64 crashed_ms = 0;
    QString crash_log;       // the last lines of its log when the crash was noticed
    QList<qint64> restarts;  // automatic restarts, kept for the restart limit
    bool gave_up = false;    // past the restart limit, and told so

    bool operator==(const LaunchRecord&) const = default;
};

using LaunchRecordMap = QMap<QString, LaunchRecord>;  // by AVD name

class LaunchRecords {
    Q_DECLARE_TR_FUNCTIONS(LaunchRecords)

public:
    explicit LaunchRecords(const QString& path = paths::launch_records());

    // Every record; a missing or unreadable file holds none.
    LaunchRecordMap read() const;
    // Reads, edits and writes back under a lock beside the file, so that the
    // window and veltrane-cli never lose each other's changes; returns the
    // records as written. Raises VeltraneError when the lock or the write fails.
    LaunchRecordMap update(const std::function<void(LaunchRecordMap&)>& change) const;

    // The lock of update(), held while the result lives, for several writes
    // that no other program or thread may come between. Raises VeltraneError
    // when another program keeps it.
    struct Held {
        // This program's threads take turns here rather than polling the file.
        std::unique_lock<std::mutex> threads;
        std::unique_ptr<QLockFile> file;
    };
    Held lock() const;
    // Writes the records whole; only under lock(). Raises VeltraneError.
    void write(const LaunchRecordMap& records) const;

private:
    QString path_;
};

}  // namespace veltrane
