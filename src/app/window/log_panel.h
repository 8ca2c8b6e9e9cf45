// The emulator logs of the selected devices, one tab each when several are
// selected, with a find field, a pause, a copy, and the log folder.
#pragma once

#include "window/log_view.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class LogPanel : public QWidget {
    Q_OBJECT
public:
    // The most of a log that is read and shown: its newest part.
    static constexpr qint64 kMaxBytes = LogView::kMaxBytes;

    explicit LogPanel(QWidget* parent = nullptr);

    // Shows the log of that device; an empty name shows none.
    void show_log(const QString& avd_name);
    // Shows these devices' logs, a tab each; a log still shown keeps its
    // place and selection.
    void show_logs(const QStringList& avd_names);

signals:
    // Just before the log folder is opened in the file manager.
    void open_folder_requested(const QString& folder);

protected:
    // Ctrl+F, F3 and Shift+F3 are the panel's own while it has the focus.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build_heading();
    LogView* current() const;
    void show_title();
    void open_folder();
    // Marks every match of the find field in the shown log.
    void mark_matches();
    // Selects the next match after the cursor, or before it, wrapping round.
    void find(bool backward);
    void show_match_count();
    void copy() const;

    QLabel* title_;
    QLineEdit* find_field_;
    QLabel* match_count_;
    QPushButton* pause_button_;
    QTabWidget* tabs_;
};
