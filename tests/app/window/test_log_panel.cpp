// The log panel on real log files: following, starting over, waiting for
// a log, the bound on what it holds, switching devices, a tab per device,
// finding, pausing, copying, and the log folder.
#include "android_sdk.h"
#include "paths.h"
#include "simulated_sdk.h"
#include "test_support.h"
#include "window/log_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using test_support::BoxAnswerer;
using test_support::write_file;

// Stands for a desktop that opens folders.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    // Keeps the URLs in the order they came, so comparing the whole list also catches a folder
    // opened twice.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot (or otherwise invokable) taking one QUrl: QDesktopServices calls its
    // handler by method name, here the string "open".
    void open(const QUrl& url) { opened << url; }
};

// Each test, and each row of a data-driven one, gets a new environment and a new panel from
// init(). The tests write real files at the path that emulator_log() gives, then read the outcome
// from the panel's child widgets, found by object name. Renaming such a widget in the panel breaks
// the tests at run time, not when compiling.
class TestLogPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void follows_appended_text_data();
    void follows_appended_text();
    void starts_over_when_the_log_is_rewritten_data();
    void starts_over_when_the_log_is_rewritten();
    void picks_up_a_log_that_appears();
    void a_log_that_is_no_regular_file_hangs_nothing_data();
    void a_log_that_is_no_regular_file_hangs_nothing();
    void holds_only_the_tail_of_a_large_log_data();
    void holds_only_the_tail_of_a_large_log();
    void keeps_the_reader_s_place_data();
    void keeps_the_reader_s_place();
    void switching_shows_only_that_device_s_log();
    void opens_the_log_folder();
    void a_folder_that_cannot_be_opened_is_told_data();
    void a_folder_that_cannot_be_opened_is_told();
    void several_devices_a_tab_each();
    void finds_and_moves_between_matches();
    void pause_stops_following_and_resume_catches_up();
    void copies_the_selection_or_the_whole_log();
    void an_emulator_s_log_under_folders_named_outside_ascii();

private:
    // Looked up again on each call, so no pointer is kept across a change of device. findChild
    // gives a single widget, so a test with several tabs goes through tab() instead.
    QPlainTextEdit* view() { return panel_->findChild<QPlainTextEdit*>(QStringLiteral("log_text")); }
    QString text() { return view()->toPlainText(); }
    QString title() { return panel_->findChild<QLabel*>(QStringLiteral("log_title"))->text(); }
    // A missing widget ends the whole run through qFatal, so callers may use the result without a
    // null check. The type defaults to QPushButton, as buttons are what the tests mostly click.
    template <typename Widget = QPushButton>
    Widget* find(const char* name) {
        auto* widget = panel_->findChild<Widget*>(QString::fromLatin1(name));
        if (!widget) qFatal("no widget named %s", name);
        return widget;
    }
    QTabWidget* tabs() { return find<QTabWidget>("log_tabs"); }
    // The page itself has to be the text view: were it wrapped in another widget, the cast would
    // give null.
    QPlainTextEdit* tab(int index) { return qobject_cast<QPlainTextEdit*>(tabs()->widget(index)); }
    QString match_count() { return find<QLabel>("log_match_count")->text(); }

    // Declared before the panel, so that the environment is also destroyed after it, the order
    // that cleanup() keeps.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<LogPanel> panel_;
};

namespace {

// The bytes go in unchanged, as the file is not opened in text mode, so the CRLF rows hold on each
// platform. The QFile closes on return, which flushes it: the panel's next read can see the whole
// addition.
void append_to(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::Append)) qFatal("cannot append to %s", qPrintable(path));
    file.write(bytes);
}

// Numbered lines of one width, so that a cut mid-line shows in the length.
constexpr int LINE_BYTES = 40;
// Gives whole lines, rounding the size up: 5 + 10 + 24 + 1 characters make 40, so 1000 bytes are
// 25 lines and 100 bytes become 3 lines of 120. To continue an earlier block, pass its size
// divided by LINE_BYTES as the first number.
QByteArray numbered_lines(int first, qint64 bytes) {
    QByteArray lines;
    for (int number = first; lines.size() < bytes; ++number)
        lines += QByteArray("line ") + QByteArray::number(number).rightJustified(10, '0') + QByteArray(24, 'x') + '\n';
    return lines;
}

}  // namespace

// The environment comes first, so that the panel is built with the isolated paths already in
// place.
void TestLogPanel::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    panel_ = std::make_unique<LogPanel>();
    // A fixed, small height makes sure that 200 lines overflow the view, which the scrolling test
    // needs.
    panel_->resize(600, 300);
    // A widget counts as visible only when its parents are shown, so the checks on the tab bar
    // depend on this.
    panel_->show();
}

// The panel goes first, while the environment holding the files it follows still exists.
void TestLogPanel::cleanup() {
    panel_.reset();
    env_.reset();
}

void TestLogPanel::follows_appended_text_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lines") << QByteArray("one\n") << QByteArray("two\nthree\n") << "one\ntwo\nthree\n";
    QTest::newRow("line finished later") << QByteArray("emulator: star") << QByteArray("ted\n") << "emulator: started\n";
    QTest::newRow("crlf") << QByteArray("one\r\n") << QByteArray("two\r\n") << "one\ntwo\n";
    // The carriage return ends the first read and its line feed starts the second: together they
    // must give one line break, not two.
    QTest::newRow("crlf split") << QByteArray("one\r") << QByteArray("\ntwo\r\n") << "one\ntwo\n";
    // é is the two bytes C3 A9 in UTF-8. The first read ends after C3, which has to be held back
    // until A9 arrives instead of being shown as an invalid character.
    QTest::newRow("character split") << QByteArray("caf\xc3") << QByteArray("\xa9\n") << QString::fromUtf8("café\n");
    // FF and FE each become one U+FFFD, and so does a C3 whose second byte never comes, while the
    // newline after it survives. The literal is in two pieces because b is a hex digit and would
    // otherwise be taken into the \xfe escape.
    QTest::newRow("invalid utf-8") << QByteArray(
                                          "a\xff\xfe"
                                          "b\n")
                                   << QByteArray("c\xc3\n") << QString::fromUtf8("a\uFFFD\uFFFDb\nc\uFFFD\n");
    // The lengths are given because a QByteArray made from a plain literal would end at the first
    // NUL.
    QTest::newRow("NUL bytes, shown escaped") << QByteArray("a\0b\n", 4) << QByteArray("\0\n", 2) << "a\\0b\n\\0\n";
}

void TestLogPanel::follows_appended_text() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, appended);
    QFETCH(QString, shown);
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), first);
    panel_->show_log("Pixel_A");
    // Checked without waiting: show_log must have read the file by the time it returns. This also
    // makes the addition a second read, without which the split rows would prove nothing.
    QVERIFY(!text().isEmpty());
    append_to(log, appended);
    QTRY_COMPARE(text(), shown);
}

void TestLogPanel::starts_over_when_the_log_is_rewritten_data() {
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<bool>("removed_first");
    QTest::newRow("truncated, shorter") << QByteArray("new\n") << false;
    // The old text is 16 bytes and this one 46, so by size alone the rewritten file looks like one
    // that was appended to.
    QTest::newRow("truncated, longer") << QByteArray("a new start that wrote more than the last one\n") << false;
    QTest::newRow("emptied") << QByteArray() << false;
    QTest::newRow("replaced") << QByteArray("new\n") << true;
    QTest::newRow("replaced, longer") << QByteArray("a new start that wrote more than the last one\n") << true;
}

void TestLogPanel::starts_over_when_the_log_is_rewritten() {
    QFETCH(QByteArray, rewritten);
    QFETCH(bool, removed_first);
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), "old one\nold two\n");
    panel_->show_log("Pixel_A");
    QCOMPARE(text(), QString("old one\nold two\n"));
    // Removing the file first puts a new file at the same path, where the other rows rewrite the
    // existing one.
    if (removed_first) QVERIFY(QFile::remove(log));
    write_file(log, rewritten);
    QTRY_COMPARE(text(), QString::fromUtf8(rewritten));
    // Following has to go on from the end of the new content, not from an offset kept from the old
    // one.
    append_to(log, "more\n");
    QTRY_COMPARE(text(), QString::fromUtf8(rewritten + "more\n"));
}

void TestLogPanel::picks_up_a_log_that_appears() {
    const QString log = veltrane::paths::emulator_log("Pixel_A");
    panel_->show_log("Pixel_A");
    QVERIFY(title().contains("Pixel_A"));
    QVERIFY(title().contains(QDir::toNativeSeparators(log)));
    // The placeholder is no part of the document, so the text stays empty while the message shows.
    QCOMPARE(text(), QString());
    QCOMPARE(view()->placeholderText(), "No log yet: " + QDir::toNativeSeparators(log));
    write_file(log, "emulator: started\n");
    QTRY_COMPARE(text(), QString("emulator: started\n"));
}

void TestLogPanel::a_log_that_is_no_regular_file_hangs_nothing_data() {
#ifdef Q_OS_WIN
    // A skip in the data function skips the test itself, so no row runs on Windows.
    QSKIP("FIFOs and /dev/zero are POSIX's.");
#endif
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to /dev/zero") << "zero";
}

// Opening the panel never waits for a writer, nor reads without end.
void TestLogPanel::a_log_that_is_no_regular_file_hangs_nothing() {
    QFETCH(QString, kind);
    const QString log = veltrane::paths::emulator_log("Pixel_A");
    // Neither mkfifo nor a link creates the folders above it.
    QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
#ifndef Q_OS_WIN
    // Opening a FIFO to read normally blocks until a writer opens it, and /dev/zero never reaches
    // an end. The panel therefore has to find out the kind of file before it reads.
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    else QVERIFY(QFile::link("/dev/zero", log));
#endif
    panel_->show_log("Pixel_A");
    // Getting here at all is half the test, as a blocked or endless read would keep show_log from
    // returning.
    QCOMPARE(text(), QString());
    QCOMPARE(view()->placeholderText(),
             "The log " + QDir::toNativeSeparators(log) + " cannot be read: it is not a regular file.");
}

void TestLogPanel::holds_only_the_tail_of_a_large_log_data() {
    QTest::addColumn<qint64>("at_first");
    QTest::addColumn<qint64>("appended");
    QTest::newRow("large when opened") << 3 * LogPanel::kMaxBytes << qint64(0);
    // Three quarters of the bound and then half of it make five quarters: the log fits when opened
    // and passes the bound only while being followed.
    QTest::newRow("grows past the bound") << LogPanel::kMaxBytes * 3 / 4 << LogPanel::kMaxBytes / 2;
    // The addition alone is twice the bound, so nothing of the first 1000 bytes may be left.
    QTest::newRow("grows by more than the bound at once") << qint64(1000) << 2 * LogPanel::kMaxBytes;
}

void TestLogPanel::holds_only_the_tail_of_a_large_log() {
    QFETCH(qint64, at_first);
    QFETCH(qint64, appended);
    const QByteArray first = numbered_lines(0, at_first);
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), first);
    panel_->show_log("Pixel_A");
    QByteArray all = first;
    if (appended > 0) {
        const QByteArray more = numbered_lines(first.size() / LINE_BYTES, appended);
        append_to(log, more);
        all += more;
    }
    const QString last_line = QString::fromLatin1(all.right(LINE_BYTES));
    QTRY_VERIFY(text().endsWith(last_line));
    const QString shown = text();
    // The text is plain ASCII, so characters and bytes count the same.
    QVERIFY2(shown.size() <= LogPanel::kMaxBytes, qPrintable(QString::number(shown.size())));
    // Cutting at a line start may drop part of a line beyond the bound. Two lines of slack allow
    // for that, yet fail a panel that throws away much more than it must.
    QVERIFY(shown.size() > LogPanel::kMaxBytes - 2 * LINE_BYTES);
    QCOMPARE(shown.size() % LINE_BYTES, 0);
    QVERIFY(shown.startsWith("line "));
    // What is shown has to be one unbroken tail of everything written.
    QVERIFY(QString::fromLatin1(all).endsWith(shown));
}

void TestLogPanel::keeps_the_reader_s_place_data() {
    QTest::addColumn<qint64>("at_first");
    QTest::addColumn<bool>("scrolled_up");
    QTest::newRow("at the end") << qint64(200 * LINE_BYTES) << false;
    QTest::newRow("scrolled up") << qint64(200 * LINE_BYTES) << true;
    QTest::newRow("scrolled up while the oldest lines go") << LogPanel::kMaxBytes - 20 * LINE_BYTES << true;
}

void TestLogPanel::keeps_the_reader_s_place() {
    QFETCH(qint64, at_first);
    QFETCH(bool, scrolled_up);
    const QByteArray first = numbered_lines(0, at_first);
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), first);
    panel_->show_log("Pixel_A");
    QScrollBar* bar = view()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // A QPlainTextEdit scrolls by lines, not pixels, so this puts the line numbered 100 at the
    // top.
    if (scrolled_up) bar->setValue(100);
    // The line's text is remembered rather than the scroll value, which has to change when lines
    // above it are removed.
    const QString top_line = view()->cursorForPosition(QPoint(0, 0)).block().text();
    const QByteArray more = numbered_lines(first.size() / LINE_BYTES, 100 * LINE_BYTES);
    append_to(log, more);
    QTRY_VERIFY(text().endsWith(QString::fromLatin1(more.right(LINE_BYTES))));
    // A reader who scrolled up keeps the same top line; one at the end is taken along to the new
    // end.
    if (scrolled_up) QCOMPARE(view()->cursorForPosition(QPoint(0, 0)).block().text(), top_line);
    else QCOMPARE(bar->value(), bar->maximum());
}

void TestLogPanel::switching_shows_only_that_device_s_log() {
    const QString a = write_file(veltrane::paths::emulator_log("Pixel_A"), "A started\n");
    const QString b = write_file(veltrane::paths::emulator_log("Pixel_B"), "B started\n");
    panel_->show_log("Pixel_A");
    QCOMPARE(text(), QString("A started\n"));
    panel_->show_log("Pixel_B");
    QCOMPARE(text(), QString("B started\n"));
    QVERIFY(title().contains("Pixel_B"));
    QVERIFY(!title().contains("Pixel_A"));
    // Both logs grow, but only the addition to the shown device's log may appear.
    append_to(a, "A booted\n");
    append_to(b, "B booted\n");
    QTRY_COMPARE(text(), QString("B started\nB booted\n"));
    // The selection serves as a marker: setting the text anew would clear it, so its survival
    // shows that asking for the same device again leaves the view alone.
    view()->selectAll();
    panel_->show_log("Pixel_B");
    QVERIFY(view()->textCursor().hasSelection());
    QCOMPARE(text(), QString("B started\nB booted\n"));

    // An empty name means that no device is selected.
    panel_->show_log(QString());
    QCOMPARE(text(), QString());
    QCOMPARE(view()->placeholderText(), QString("Select a device to see its emulator log."));
}

void TestLogPanel::opens_the_log_folder() {
    FolderOpener desktop;
    // Handlers are registered for the whole process by URL scheme, so opening a local folder
    // reaches this object instead of the desktop.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    BoxAnswerer answerer;
    QSignalSpy requested(panel_.get(), &LogPanel::open_folder_requested);
    // The folder must not exist yet, so that finding it later proves the click created it.
    QVERIFY(!QDir(veltrane::paths::logs()).exists());
    panel_->findChild<QPushButton*>(QStringLiteral("open_log_folder"))->click();
    // Unset before the checks, as a failing check returns from the test at once. The handler
    // belongs to a local object, and the next test needs a desktop that opens nothing.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toString(), veltrane::paths::logs());
    QVERIFY(QDir(veltrane::paths::logs()).exists());
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(veltrane::paths::logs())});
    QVERIFY(answerer.seen().isEmpty());
}

void TestLogPanel::a_folder_that_cannot_be_opened_is_told_data() {
    QTest::addColumn<bool>("file_in_its_place");
    QTest::addColumn<QString>("reason");
    // The offscreen platform, as a desktop without a file manager, opens nothing.
    QTest::newRow("no program opens folders") << false << "could not be opened: the desktop has no program that opens folders.";
    QTest::newRow("cannot be created") << true << "is missing and could not be created.";
}

void TestLogPanel::a_folder_that_cannot_be_opened_is_told() {
    QFETCH(bool, file_in_its_place);
    QFETCH(QString, reason);
    // A regular file at the folder's path makes creating the folder fail.
    if (file_in_its_place) write_file(veltrane::paths::logs(), "not a folder");
    // Made before the click, since a modal box can hold up the click until something answers it.
    BoxAnswerer answerer;
    find("open_log_folder")->click();
    QVERIFY(answerer.wait_for_boxes(1));
    QCOMPARE(answerer.seen().first().text, "The log folder " + QDir::toNativeSeparators(veltrane::paths::logs()) + " " + reason);
}

// The devices selected together: a tab each, in their order; a log still
// selected keeps its view; one device needs no tab bar.
void TestLogPanel::several_devices_a_tab_each() {
    write_file(veltrane::paths::emulator_log("Pixel_A"), "A started\n");
    write_file(veltrane::paths::emulator_log("Pixel_B"), "B started\n");
    panel_->show_log("Pixel_A");
    QCOMPARE(tabs()->count(), 1);
    QVERIFY(!tabs()->tabBar()->isVisible());
    panel_->show_logs({"Pixel_A", "Pixel_B"});
    QCOMPARE(tabs()->count(), 2);
    QVERIFY(tabs()->tabBar()->isVisible());
    QCOMPARE(tabs()->tabText(0), QString("Pixel_A"));
    QCOMPARE(tabs()->tabText(1), QString("Pixel_B"));
    QCOMPARE(tab(0)->toPlainText(), QString("A started\n"));
    QCOMPARE(tab(1)->toPlainText(), QString("B started\n"));
    QVERIFY(title().contains("Pixel_A"));
    // Puts Pixel_A in the background, so the addition below shows that a tab out of sight is
    // followed too.
    tabs()->setCurrentIndex(1);
    QVERIFY(title().contains("Pixel_B"));
    append_to(veltrane::paths::emulator_log("Pixel_A"), "A booted\n");
    QTRY_COMPARE(tab(0)->toPlainText(), QString("A started\nA booted\n"));
    // The pointer and the selection together show that the view moved from tab 1 to tab 0 as it
    // was, rather than being built again.
    QPlainTextEdit* kept = tab(1);
    kept->selectAll();
    panel_->show_logs({"Pixel_B"});
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(tab(0), kept);
    QVERIFY(kept->textCursor().hasSelection());
    QVERIFY(title().contains("Pixel_B"));
}

void TestLogPanel::finds_and_moves_between_matches() {
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), "alpha one\nbeta alpha\ngamma\nALPHA end\n");
    panel_->show_log("Pixel_A");
    // Keyboard focus needs an active window: without one, focusWidget() would not report the find
    // field.
    QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    auto* field = find<QLineEdit>("log_find_field");
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
    QTest::keyClicks(field, "alpha");
    // Every match marked, whatever its case; the first selected.
    QCOMPARE(view()->extraSelections().size(), 3);
    // Reads the cursor at each call. The matches start at 0, 15 and 27: the first line takes 10
    // characters and "beta " another 5, and the third match follows lines of 10, 11 and 6.
    const auto selected_at = [&] { return view()->textCursor().selectionStart(); };
    QCOMPARE(view()->textCursor().selectedText(), QString("alpha"));
    QCOMPARE(selected_at(), 0);
    QCOMPARE(match_count(), QString("1 of 3"));
    find("log_find_next")->click();
    QCOMPARE(selected_at(), 15);
    QCOMPARE(match_count(), QString("2 of 3"));
    find("log_find_next")->click();
    QCOMPARE(view()->textCursor().selectedText(), QString("ALPHA"));
    QCOMPARE(match_count(), QString("3 of 3"));
    // Next wraps from the last match to the first, and Previous below wraps back.
    find("log_find_next")->click();
    QCOMPARE(selected_at(), 0);
    find("log_find_previous")->click();
    QCOMPARE(match_count(), QString("3 of 3"));
    // Lines that arrive are searched too.
    append_to(log, "alpha again\n");
    QTRY_COMPARE(view()->extraSelections().size(), 4);
    // The total grows while the current match stays the third, so new lines do not move the
    // reader.
    QCOMPARE(match_count(), QString("3 of 4"));
    field->setText("zeta");
    QCOMPARE(view()->extraSelections().size(), 0);
    QCOMPARE(match_count(), QString("No matches"));
}

void TestLogPanel::pause_stops_following_and_resume_catches_up() {
    const QString log = write_file(veltrane::paths::emulator_log("Pixel_A"), "one\n");
    panel_->show_log("Pixel_A");
    QCOMPARE(text(), QString("one\n"));
    QPushButton* pause = find("log_pause");
    QCOMPARE(pause->text(), QString("Pause"));
    pause->click();
    QVERIFY(pause->isChecked());
    append_to(log, "two\n");
    // Several of the panel's polls, which read nothing.
    QTest::qWait(1500);
    // That nothing happens cannot be waited for with QTRY_COMPARE, which would pass at once; hence
    // the fixed wait before a plain check.
    QCOMPARE(text(), QString("one\n"));
    pause->click();
    // Compared without waiting: resuming has to read the missed text during the click, not at a
    // later poll.
    QCOMPARE(text(), QString("one\ntwo\n"));
    append_to(log, "three\n");
    QTRY_COMPARE(text(), QString("one\ntwo\nthree\n"));
}

void TestLogPanel::copies_the_selection_or_the_whole_log() {
    write_file(veltrane::paths::emulator_log("Pixel_A"), "one\ntwo\nthree\n");
    panel_->show_log("Pixel_A");
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    find("log_copy")->click();
    QCOMPARE(QApplication::clipboard()->text(), QString("one\ntwo\nthree\n"));
    QTextCursor cursor(view()->document());
    // "two" starts at 4, after "one" and its newline, and the 9 characters of "two\nthree" end at
    // 13, before the last newline.
    cursor.setPosition(4);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
    find("log_copy")->click();
    // QTextCursor::selectedText() separates lines with U+2029, so the copied text needs real
    // newlines in their place.
    QCOMPARE(QApplication::clipboard()->text(), QString("two\nthree"));
}

// A user profile and an SDK in folders such as C:\\Users\\José: the
// emulator starts from its SDK, writes its log into the profile, and the
// panel follows that log.
void TestLogPanel::an_emulator_s_log_under_folders_named_outside_ascii() {
    const QString user = env_->path(QStringLiteral("José Müller Юлия 田中"));
    // Set before the emulator starts, as the log's path is to follow from it; the check after the
    // start confirms that it does.
    test_support::set_environment("LOCALAPPDATA", user + "/AppData/Local");
    test_support::SimulatedSdk simulated(*env_, sim::SdkLayout(), QStringLiteral("José Müller Юлия 田中/Android SDK"));
    simulated.set_option("boot_delay_ms", "0");
    simulated.set_option("log_interval_ms", "100");
    simulated.add_avd("Lab_01");
    const veltrane::AndroidSdk sdk(simulated.root());
    sdk.start("Lab_01");
    QVERIFY(veltrane::paths::emulator_log("Lab_01").startsWith(QDir::toNativeSeparators(user)));
    panel_->show_log("Lab_01");
    // The comma keeps heartbeat 20 and later ones from matching.
    QTRY_VERIFY2(text().contains("Guest heartbeat 2,"), qPrintable(text()));
    // The emulator's own log repeats the SDK path it was given, so a character lost on the way to
    // the process or back through the log would show here. The newline makes sure that the path
    // ends there.
    QVERIFY2(text().contains("ANDROID_SDK_ROOT=" + simulated.root() + "\n"), qPrintable(text()));
    QVERIFY(title().contains(QDir::toNativeSeparators(user)));
}

// Runs the private slots in the order they are declared, with init() and cleanup() around each
// test and each data row.
QTEST_MAIN(TestLogPanel)
#include "test_log_panel.moc"
