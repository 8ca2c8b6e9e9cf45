#include "window/log_view.h"

#include "bounded_file.h"
#include "paths.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The watcher misses appends on some systems and cannot watch a file that
// is not there yet, so a light poll backs it up.
constexpr int kPollMs = 500;
// How many of the bytes last read are compared again before reading on.
constexpr qint64 kMarkBytes = 64;

}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent), decoder_(QStringDecoder::Utf8) {
    setObjectName(QStringLiteral("log_text"));
    setAccessibleName(tr("Emulator log"));
    setReadOnly(true);
    // The undo stack would keep every trimmed line.
    setUndoRedoEnabled(false);
    // Unwrapped, the scroll bar counts lines, so trimming can keep the reader's place.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The application's style sheet sets every widget's font; the widget's own sheet wins.
    setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: \"%1\"; }")
                      .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()));
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &LogView::read_new);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogView::read_new);
    show_hint(tr("Select a device to see its emulator log."));
}

void LogView::follow(const QString& avd_name) {
    avd_name_ = avd_name;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    start_over();
    if (avd_name.isEmpty()) {
        path_.clear();
        poll_.stop();
        show_hint(tr("Select a device to see its emulator log."));
        return;
    }
    path_ = veltrane::paths::emulator_log(avd_name);
    poll_.start();
    read_new();
}

void LogView::set_paused(bool paused) {
    paused_ = paused;
    if (!paused) read_new();
}

void LogView::show_hint(const QString& hint) {
    // Set on every poll; and a new placeholder alone does not repaint.
    if (placeholderText() == hint) return;
    setPlaceholderText(hint);
    viewport()->update();
}

void LogView::start_over() {
    offset_ = 0;
    last_bytes_.clear();
    decoder_.resetState();
    clear();
}

void LogView::read_new() {
    if (path_.isEmpty() || paused_) return;
    // Opened for each read only: on Windows an open log could not be replaced
    // by the emulator's next start.
    // A FIFO or a device in its place is never opened in a way that waits.
    veltrane::BoundedFile file(path_);
    if (!file.is_open()) {
        if (offset_ > 0) start_over();
        show_hint(file.missing() ? tr("No log yet: %1").arg(path_)
                                 : tr("The log %1 cannot be read: %2.").arg(path_, file.reason()));
        return;
    }
    show_hint(tr("The log is empty."));
    // inotify drops the watch of a file that was replaced.
    if (!watcher_.files().contains(path_)) watcher_.addPath(path_);

    const qint64 size = file.size();
    if (size == offset_) return;
    if (replaced(file, size)) start_over();
    qint64 start = offset_;
    bool mid_line = false;
    if (size - offset_ > kMaxBytes) {
        // Too much to show: only the newest part, from a line start. The byte
        // before it tells whether it starts one.
        start_over();
        start = size - kMaxBytes - 1;
        mid_line = true;
    }
    const QByteArray bytes = file.read(start, size - start);
    offset_ = start + bytes.size();
    last_bytes_ = (last_bytes_ + bytes).right(kMarkBytes);
    append(mid_line ? bytes.mid(bytes.indexOf('\n') + 1) : bytes);
}

bool LogView::replaced(veltrane::BoundedFile& file, qint64 size) {
    if (size < offset_) return true;
    // A new start may already have written past the old end; then only the
    // bytes before the old end tell.
    if (last_bytes_.isEmpty()) return false;
    return file.read(offset_ - last_bytes_.size(), last_bytes_.size()) != last_bytes_;
}

void LogView::append(const QByteArray& bytes) {
    // The decoder keeps a character split between two reads for the next.
    QString text = decoder_.decode(bytes);
    text.remove(QLatin1Char('\r'));
    text.replace(QChar(0), QLatin1String("\\0"));
    if (text.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    const int dropped = trim();
    // Follow the end only while the user reads there.
    bar->setValue(at_end ? bar->maximum() : bar->value() - dropped);
    emit appended();
}

int LogView::trim() {
    QTextDocument* text = document();
    const qint64 excess = text->characterCount() - kMaxBytes;
    if (excess <= 0) return 0;
    // Whole lines go, unless one line alone is over the bound.
    const QTextBlock block = text->findBlock(int(excess));
    const int end = block.position() < excess && block.next().isValid() ? block.next().position() : int(excess);
    const int lines = text->blockCount();
    QTextCursor cursor(text);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return lines - text->blockCount();
}
