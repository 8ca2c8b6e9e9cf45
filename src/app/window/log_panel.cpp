/*
 * Keeps one log view per wanted device in tabs and works on the one in front: it searches, marks,
 * counts and copies there. The marks are stored as the view's extra selections and the count reads
 * them back, so marking comes before counting. They are made anew when the search text changes,
 * another tab comes to the front or the front view gains text. The pause button, in contrast, acts
 * on the views in all tabs.
 */
#include "window/log_panel.h"

#include "paths.h"

#include <QApplication>
#include <QToolButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// More marks than this would slow the view's painting; the count says "+".
constexpr int kMostMarks = 2000;

// Compares with the platform's standard keys; event() and keyPressEvent() must agree on this set,
// since a key claimed here but not handled there would do nothing.
bool panel_key(const QKeyEvent& key) {
    return key.matches(QKeySequence::Find) || key.matches(QKeySequence::FindNext) || key.matches(QKeySequence::FindPrevious);
}

QPushButton* named_button(const QString& text, const QString& object_name, const QString& tip = {}) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setAccessibleName(text);
    button->setToolTip(tip);
    return button;
}

}  // namespace

LogPanel::LogPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("log_panel"));
    auto* layout = new QVBoxLayout(this);
    // The window's own margins, so that the panel's texts line up with the page's.
    layout->setContentsMargins(20, 0, 20, 8);
    // Needs the layout made above, and must come before show_logs(), which uses the title, the
    // find field and the pause button.
    build_heading();
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("log_tabs"));
    tabs_->setAccessibleName(tr("Emulator logs"));
    tabs_->setDocumentMode(true);
    // One device's log needs no tab.
    tabs_->setTabBarAutoHide(true);
    // Marks are set on the front view only, so a tab that comes forward needs its own made for the
    // present search text.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        show_title();
        mark_matches();
    });
    layout->addWidget(tabs_, 1);
    show_logs({});
}

void LogPanel::build_heading() {
    auto* heading = new QHBoxLayout;
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("log_title"));
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(title_, 1);
    // The tools below the title, which a long path needs whole.
    auto* tools = new QHBoxLayout;
    find_field_ = new QLineEdit;
    find_field_->setObjectName(QStringLiteral("log_find_field"));
    find_field_->setAccessibleName(tr("Find in the log"));
    find_field_->setPlaceholderText(tr("Find in log (Ctrl+F)"));
    find_field_->setClearButtonEnabled(true);
    // The clear button is a child that setClearButtonEnabled() creates, so it can be found and
    // named only after that call.
    for (QToolButton* clear : find_field_->findChildren<QToolButton*>()) clear->setAccessibleName(tr("Clear the search"));
    find_field_->setMaximumWidth(280);
    // Typing on looks again from the match already found.
    connect(find_field_, &QLineEdit::textChanged, this, [this] {
        if (LogView* view = current()) {
            QTextCursor cursor = view->textCursor();
            // Without this a longer word would be sought from the end of the old match. With "err"
            // selected at 10 to 13, typing "o" puts the cursor back at 10, so "erro" is found in
            // the same place.
            cursor.setPosition(cursor.selectionStart());
            view->setTextCursor(cursor);
        }
        mark_matches();
        find(false);
    });
    connect(find_field_, &QLineEdit::returnPressed, this, [this] { find(false); });
    tools->addWidget(find_field_);
    QPushButton* previous = named_button(tr("Previous"), QStringLiteral("log_find_previous"), tr("Previous match (Shift+F3)"));
    connect(previous, &QPushButton::clicked, this, [this] { find(true); });
    tools->addWidget(previous);
    QPushButton* next = named_button(tr("Next"), QStringLiteral("log_find_next"), tr("Next match (F3)"));
    connect(next, &QPushButton::clicked, this, [this] { find(false); });
    tools->addWidget(next);
    match_count_ = new QLabel;
    match_count_->setObjectName(QStringLiteral("log_match_count"));
    tools->addWidget(match_count_);
    pause_button_ =
        named_button(tr("Pause"), QStringLiteral("log_pause"), tr("Stop following new lines; clicked again, the log catches up"));
    pause_button_->setCheckable(true);
    // Covers the views that exist now; show_logs() gives the button's state to those it makes
    // later.
    connect(pause_button_, &QPushButton::toggled, this, [this](bool paused) {
        for (int tab = 0; tab < tabs_->count(); ++tab) static_cast<LogView*>(tabs_->widget(tab))->set_paused(paused);
    });
    tools->addWidget(pause_button_);
    QPushButton* copy_button = named_button(tr("Copy"), QStringLiteral("log_copy"),
                                            tr("Copy the selected text, or the whole log when none is selected"));
    connect(copy_button, &QPushButton::clicked, this, &LogPanel::copy);
    tools->addWidget(copy_button);
    QPushButton* open_folder_button = named_button(tr("Open log folder"), QStringLiteral("open_log_folder"));
    connect(open_folder_button, &QPushButton::clicked, this, &LogPanel::open_folder);
    heading->addWidget(open_folder_button);
    tools->addStretch();
    // The rows and their widgets have no parent until here; joining the panel's layout makes the
    // panel their owner.
    static_cast<QVBoxLayout*>(layout())->addLayout(heading);
    static_cast<QVBoxLayout*>(layout())->addLayout(tools);
}

void LogPanel::show_log(const QString& avd_name) { show_logs(avd_name.isEmpty() ? QStringList() : QStringList{avd_name}); }

// Rebuilds the tabs in the wanted order from three sources: the view that already follows the
// name, then a spare one, then a new one. With A and B shown and B and C wanted, B keeps its view
// and A's view turns to C. An empty list becomes one empty name, so there is still a view, with
// its hint, under "No device".
void LogPanel::show_logs(const QStringList& avd_names) {
    // The table selects the shown devices again as it refreshes: their logs
    // go on, with the reader's place and selection.
    const QStringList wanted = avd_names.isEmpty() ? QStringList{QString()} : avd_names;
    QStringList shown_names;
    QMap<QString, LogView*> shown;
    for (int tab = 0; tab < tabs_->count(); ++tab) {
        auto* view = static_cast<LogView*>(tabs_->widget(tab));
        shown_names << view->avd_name();
        shown.insert(view->avd_name(), view);
    }
    // The order counts too: the same names in another order go through the rebuild, though each
    // keeps its view.
    if (shown_names == wanted) return;
    const QString current_name = current() ? current()->avd_name() : QString();
    // Taking tabs out and putting them back would report several changes of the current tab,
    // midway through the rebuild. The title and the marks are brought up to date once at the end
    // instead. The current name is read before this, while there still is a current tab.
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    QList<LogView*> views;
    // take() gives null for a name that has no view yet, which the loop below fills; what it
    // leaves in the map is spare.
    for (const QString& name : wanted) views << shown.take(name);
    // A view no longer wanted follows another device rather than go: one
    // device's view stays the same widget as the selection moves.
    QList<LogView*> spare = shown.values();
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (views[i]) continue;
        if (!spare.isEmpty()) {
            views[i] = spare.takeFirst();
        } else {
            views[i] = new LogView;
            // Set before follow(), so that a view made during a pause does not read its log at
            // once.
            views[i]->set_paused(pause_button_->isChecked());
            // Text arriving in a tab behind needs no marking now; currentChanged does it when that
            // tab comes forward.
            connect(views[i], &LogView::appended, this, [this, view = views[i]] {
                if (view == current()) mark_matches();
            });
        }
        views[i]->follow(wanted[i]);
    }
    // removeTab() does not delete a page, so the views left over are deleted here.
    qDeleteAll(spare);
    for (qsizetype i = 0; i < wanted.size(); ++i) tabs_->addTab(views[i], wanted[i].isEmpty() ? tr("No device") : wanted[i]);
    // indexOf() gives -1 when the device that was in front is gone, and the first tab is then
    // chosen.
    tabs_->setCurrentIndex(std::max<int>(0, int(wanted.indexOf(current_name))));
    show_title();
    mark_matches();
}

// The cast holds because show_logs() alone adds pages and adds only log views. Null while there
// are no tabs.
LogView* LogPanel::current() const { return static_cast<LogView*>(tabs_->currentWidget()); }

void LogPanel::show_title() {
    const LogView* view = current();
    if (!view || view->avd_name().isEmpty()) title_->setText(tr("Emulator log"));
    else title_->setText(tr("Emulator log of %1: %2").arg(view->avd_name(), view->path()));
}

void LogPanel::open_folder() {
    const QString folder = veltrane::paths::logs();
    const QString shown = QDir::toNativeSeparators(folder);
    // Before the first emulator start there is no folder to open.
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Emulator log"), tr("The log folder %1 is missing and could not be created.").arg(shown));
        return;
    }
    emit open_folder_requested(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        QMessageBox::warning(
            this, tr("Emulator log"),
            tr("The log folder %1 could not be opened: the desktop has no program that opens folders.").arg(shown));
}

void LogPanel::mark_matches() {
    LogView* view = current();
    if (!view) return;
    QList<QTextEdit::ExtraSelection> marks;
    const QString wanted = find_field_->text();
    // With an empty field the list stays empty, and setting it below clears the old marks.
    if (!wanted.isEmpty()) {
        QTextCharFormat marked;
        marked.setBackground(QColor(0xf2, 0xc1, 0x4e));
        marked.setForeground(Qt::black);
        // The bound lets in one mark more than kMostMarks, 2001 in all, which is how
        // show_match_count() knows to write "2000+". Each search starts at the end of the last
        // match, so "aa" is marked twice in "aaaa", not three times.
        for (QTextCursor at = view->document()->find(wanted); !at.isNull() && marks.size() <= kMostMarks;
             at = view->document()->find(wanted, at))
            marks.append({at, marked});
    }
    view->setExtraSelections(marks);
    show_match_count();
}

// Starts from the view's selection: forward from its end, backward from its start, so a repeated
// call moves on from the present match.
void LogPanel::find(bool backward) {
    LogView* view = current();
    const QString wanted = find_field_->text();
    if (!view || wanted.isEmpty()) return;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (!view->find(wanted, flags)) {
        // The view's search stops at the document's end, so the cursor is put at the opposite end
        // and the search made once more.
        QTextCursor wrapped(view->document());
        wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        view->setTextCursor(wrapped);
        view->find(wanted, flags);
    }
    show_match_count();
}

void LogPanel::show_match_count() {
    const LogView* view = current();
    const QList<QTextEdit::ExtraSelection> marks = view ? view->extraSelections() : QList<QTextEdit::ExtraSelection>();
    if (find_field_->text().isEmpty()) {
        match_count_->clear();
        return;
    }
    if (marks.isEmpty()) {
        match_count_->setText(tr("No matches"));
        return;
    }
    const int at = view->textCursor().selectionStart();
    qsizetype shown = 0;
    while (shown < marks.size() && marks[shown].cursor.selectionStart() < at) ++shown;
    const bool on_match = shown < marks.size() && marks[shown].cursor.selectionStart() == at;
    const QString total =
        marks.size() > kMostMarks ? QString::number(kMostMarks) + QLatin1Char('+') : QString::number(marks.size());
    match_count_->setText(on_match ? tr("%1 of %2").arg(shown + 1).arg(total) : tr("%1 matches").arg(total));
}

void LogPanel::copy() const {
    const LogView* view = current();
    if (!view) return;
    // A selection's lines end in the paragraph separator.
    QString text = view->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // This is the view's text, so of a log over LogView::kMaxBytes only the newest part is copied.
    if (text.isEmpty()) text = view->toPlainText();
    QApplication::clipboard()->setText(text);
}

bool LogPanel::event(QEvent* event) {
    // Qt sends this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary key press, which keyPressEvent() handles, instead of setting off a shortcut of the
    // window.
    if (event->type() == QEvent::ShortcutOverride && panel_key(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LogPanel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        find_field_->setFocus(Qt::ShortcutFocusReason);
        find_field_->selectAll();
    } else if (event->matches(QKeySequence::FindNext)) {
        find(false);
    } else if (event->matches(QKeySequence::FindPrevious)) {
        find(true);
    } else {
        QWidget::keyPressEvent(event);
    }
}
