// One device's emulator log, followed while the emulator writes it, unless
// paused: a paused view reads nothing until it resumes, then catches up.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTimer>

namespace veltrane {
class BoundedFile;
}

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The most of a log that is read and shown: its newest part.
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    explicit LogView(QWidget* parent = nullptr);

    // Follows the log of that device; an empty name follows none.
    void follow(const QString& avd_name);
    const QString& avd_name() const { return avd_name_; }
    const QString& path() const { return path_; }
    void set_paused(bool paused);

signals:
    // New text was shown.
    void appended();

private:
    // Shown while the view is empty.
    void show_hint(const QString& hint);
    void start_over();
    void read_new();
    // Whether the log was rewritten from its start since the last read.
    bool replaced(veltrane::BoundedFile& file, qint64 size);
    void append(const QByteArray& bytes);
    // Drops the oldest lines beyond the bound; returns how many went.
    int trim();

    QFileSystemWatcher watcher_;
    QTimer poll_;
    QString avd_name_;
    QString path_;
    bool paused_ = false;
    // Where the next read starts, and the bytes just before it, which tell
    // a log rewritten from the start apart from one that grew.
    qint64 offset_ = 0;
    QByteArray last_bytes_;
    QStringDecoder decoder_;
};
