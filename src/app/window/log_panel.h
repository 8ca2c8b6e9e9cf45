// One device's emulator log, followed while the emulator writes it.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

namespace veltrane {
class BoundedFile;
}
class QLabel;
class QPlainTextEdit;
class QPushButton;

class LogPanel : public QWidget {
    Q_OBJECT
public:
    // The most of a log that is read and shown: its newest part.
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    explicit LogPanel(QWidget* parent = nullptr);

    // Shows the log of that device; an empty name shows none.
    void show_log(const QString& avd_name);

signals:
    // Just before the log folder is opened in the file manager.
    void open_folder_requested(const QString& folder);

private:
    void open_folder();
    void show_none();
    // Shown while the view is empty.
    void show_hint(const QString& hint);
    void start_over();
    void read_new();
    // Whether the log was rewritten from its start since the last read.
    bool replaced(veltrane::BoundedFile& file, qint64 size);
    void append(const QByteArray& bytes);
    // Drops the oldest lines beyond the bound; returns how many went.
    int trim();

    QLabel* title_;
    QPlainTextEdit* text_;
    QPushButton* open_folder_button_;
    QFileSystemWatcher watcher_;
    QTimer poll_;
    QString avd_name_;
    QString path_;
    // Where the next read starts, and the bytes just before it, which tell
    // a log rewritten from the start apart from one that grew.
    qint64 offset_ = 0;
    QByteArray last_bytes_;
    QStringDecoder decoder_;
};
