// The window with the keyboard and an assistive tool, on the real window
// against simulated emulators: Tab's way through the controls and the focus
// after a Cancel.
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "wall/screen_wall.h"
#include "window_driver.h"

#include <QAccessible>
#include <QDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <thread>

using test_support::BoxAnswerer;

class TestAccessibility : public test_support::FleetTest {
    Q_OBJECT
public:
    TestAccessibility() : FleetTest({.boot_delay_ms = 0, .avds = {"Lab_01", "Lab_02", "Lab_03"}}) {}

private slots:
    void init();
    void tab_visits_every_control_once_data();
    void tab_visits_every_control_once();
    void focus_returns_after_cancel_data();
    void focus_returns_after_cancel();

private:
    // A window on the fleet, Lab_01 running, Lab_02 selected.
    static std::unique_ptr<WindowDriver> fleet_window();
};

namespace {

// The objects named along Tab's (or Shift+Tab's) way from `start` once
// round the window, `start` last.
QStringList focus_round(WindowDriver& driver, QWidget* start, Qt::Key key) {
    start->setFocus();
    QStringList names;
    for (int press = 0; press < 100; ++press) {
        QTest::keyClick(driver.window.focusWidget(), key);
        QWidget* focus = driver.window.focusWidget();
        names << (focus ? focus->objectName() : QStringLiteral("<nothing>"));
        if (focus == start) return names;
    }
    return names << QStringLiteral("<never back>");
}

// The controls a user may reach by Tab in the window as it shows now.
QStringList tab_stops(WindowDriver& driver) {
    QStringList names;
    for (QWidget* widget : driver.window.findChildren<QWidget*>())
        if (widget->window() == &driver.window && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
            names << widget->objectName();
    return names;
}

}  // namespace

void TestAccessibility::init() {
    FleetTest::init();
    QVERIFY(fleet().sdk().start_emulator("Lab_01"));
    fleet().save_settings_naming_sdk();
}

std::unique_ptr<WindowDriver> TestAccessibility::fleet_window() {
    auto driver = loaded_window();
    driver->select("Lab_02");
    return driver;
}

void TestAccessibility::tab_visits_every_control_once_data() {
    QTest::addColumn<bool>("wall");
    QTest::newRow("table alone") << false;
    QTest::newRow("table and wall") << true;
}

// Tab enters the table and leaves it at the next press, as the wall; the
// way goes over every control in the page's reading order, and Shift+Tab
// goes it backwards.
void TestAccessibility::tab_visits_every_control_once() {
    QFETCH(bool, wall);
    auto driver = fleet_window();
    if (wall) driver->button("wall_button")->click();
    QWidget* filter = driver->field("filter_field");
    const QStringList forward = focus_round(*driver, filter, Qt::Key_Tab);
    QCOMPARE(forward.count("device_table"), 1);
    QCOMPARE(forward.count("screen_wall"), wall ? 1 : 0);
    QStringList stops = tab_stops(*driver);
    QStringList missed;
    for (const QString& stop : stops)
        if (!forward.contains(stop)) missed << stop;
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(", ") + " never reached in " + forward.join(", ")));
    QStringList reading_order = {"open_count_field", "open_button",  "create_button",    "refresh_button", "device_table",
                                 "screen_wall",      "start_button", "more_button",      "log_button",     "wall_button",
                                 "package_field",    "proxy_field",  "save_proxy_button"};
    if (!wall) reading_order.removeAll("screen_wall");
    qsizetype last = -1;
    for (const QString& name : reading_order) {
        const qsizetype at = forward.indexOf(name);
        QVERIFY2(at > last, qPrintable(name + " out of order in " + forward.join(", ")));
        last = at;
    }
    QStringList backward = focus_round(*driver, filter, Qt::Key_Backtab);
    std::reverse(backward.begin(), backward.end() - 1);
    QCOMPARE(backward, forward);
}

void TestAccessibility::focus_returns_after_cancel_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("cancelled");
    QTest::newRow("Create devices…") << "create_button"
                                     << "create dialog";
    QTest::newRow("Open this many, asked") << "open_button"
                                           << "question";
    QTest::newRow("Edit…") << "device_table"
                           << "edit dialog";
    QTest::newRow("a command's Cancel") << "open_button"
                                        << "job";
}

// After a dialog's Cancel, or a command's, the focus is back on the control
// the user was on; the command's Cancel never sends it to the window's start.
void TestAccessibility::focus_returns_after_cancel() {
    QFETCH(QString, place);
    QFETCH(QString, cancelled);
    auto driver = fleet_window();
    QWidget* control = driver->find(qPrintable(place));
    control->setFocus();
    QCOMPARE(driver->window.focusWidget(), control);
    const auto reject_next_dialog = [] {
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        });
    };
    if (cancelled == "create dialog") {
        QTest::keyClick(control, Qt::Key_Space);
        auto* dialog = driver->find<QDialog>("create_dialog");
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    } else if (cancelled == "question") {
        driver->field("open_count_field")->setText("3");
        control->setFocus();
        BoxAnswerer answerer(QMessageBox::Cancel);
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(answerer.seen().size(), 1);
    } else if (cancelled == "edit dialog") {
        reject_next_dialog();
        driver->trigger("edit_action");
    } else {
        // A command that runs until its Cancel.
        QVERIFY(driver->window.jobs().command("Working…", [](const StopRequest& stop) {
            for (int wait = 0; wait < 1000 && !stop.requested(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }));
        QVERIFY(!control->isEnabled());
        QWidget* after_lock = driver->window.focusWidget();
        QVERIFY(after_lock != control);
        QAbstractButton* cancel = driver->button("cancel_button");
        QVERIFY(cancel->isVisible());
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Space);
        // Its control is locked until the command ends: the focus is back
        // where the lock put it, the window's start only if that was it.
        QCOMPARE(driver->window.focusWidget(), after_lock);
        QVERIFY(driver->wait_until_idle());
    }
    QCOMPARE(driver->window.focusWidget(), control);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
