// The window with the keyboard and an assistive tool, on the real window
// against simulated emulators: Tab's way through the controls, the focus
// after a Cancel, every control's accessible name, the wall's tiles, empty
// cells, toggles, and the style sheet's contrasts.
#include "base/style_sheet.h"
#include "devices/device_table_model.h"
#include "fleet_test.h"
#include "wall/screen_wall.h"
#include "window_driver.h"

#include <QAccessible>
#include <QDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <cmath>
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
    void every_control_has_a_name_data();
    void every_control_has_a_name();
    void the_wall_offers_a_tile_per_device_shown();
    void empty_cells_read_none();
    void toggles_are_announced_as_such();
    void contrasts_data();
    void contrasts();
    void pressed_is_a_fill_and_focus_a_ring();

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

bool interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::EditableText:
        case QAccessible::Table:
        case QAccessible::Cell:
        case QAccessible::List:
        case QAccessible::ListItem:
        case QAccessible::Tree:
        case QAccessible::TreeItem:
        case QAccessible::MenuItem:
        case QAccessible::PageTab:
        case QAccessible::Slider:
            return true;
        default:
            return false;
    }
}

// Every interactive node under `node` whose name is empty, as
// "object_name (Class)", or for an item "its view's name: Role #index".
QStringList unnamed(QAccessibleInterface* node, const QString& owner = QString()) {
    QStringList found;
    if (!node || !node->isValid()) return found;
    QObject* object = node->object();
    const QString name = object ? QStringLiteral("%1 (%2)").arg(object->objectName(), object->metaObject()->className()) : owner;
    if (interactive(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QAccessibleInterface* parent = node->parent();
        found << (object ? name
                         : QStringLiteral("%1: role %2 #%3")
                               .arg(owner)
                               .arg(node->role())
                               .arg(parent ? parent->indexOfChild(node) : -1));
    }
    for (int child = 0; child < node->childCount(); ++child) found << unnamed(node->child(child), name);
    return found;
}

// The value the style sheet's rule for exactly these selectors gives the
// property; empty when it gives none.
QString sheet_value(const QString& selectors, const QString& property) {
    for (const QString& rule : QString::fromUtf8(kStyle).split(QLatin1Char('}'))) {
        const qsizetype open = rule.indexOf(QLatin1Char('{'));
        if (open < 0 || rule.left(open).trimmed() != selectors) continue;
        for (const QString& declaration : rule.mid(open + 1).split(QLatin1Char(';')))
            if (declaration.section(QLatin1Char(':'), 0, 0).trimmed() == property)
                return declaration.section(QLatin1Char(':'), 1).trimmed();
    }
    return {};
}

// The colour in that value, invalid when there is none ("transparent").
QColor sheet_colour(const QString& selectors, const QString& property) {
    const auto match = QRegularExpression(QStringLiteral("#[0-9a-fA-F]{6}")).match(sheet_value(selectors, property));
    return match.hasMatch() ? QColor(match.captured()) : QColor();
}

// WCAG 2's relative luminance, and the contrast ratio of two colours.
double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& one, const QColor& other) {
    const double first = luminance(one), second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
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

void TestAccessibility::every_control_has_a_name_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("device page") << "page";
    QTest::newRow("wall and log panel") << "wall and log";
    QTest::newRow("More… menu") << "more menu";
    QTest::newRow("create dialog") << "create dialog";
    QTest::newRow("edit dialog") << "edit dialog";
    QTest::newRow("proxies dialog") << "proxies dialog";
    QTest::newRow("places dialog") << "places dialog";
}

// The whole tree an assistive tool walks, from the window with its menu bar
// or from the dialog shown: no control, item or menu command without a name.
void TestAccessibility::every_control_has_a_name() {
    QFETCH(QString, shown);
    auto driver = fleet_window();
    // The filter's clear button shows with a filter.
    driver->field("filter_field")->setText("Lab");
    QStringList missing;
    // Walks the dialog or menu of that name once it shows, and closes it.
    QTimer watch;
    const auto walk_next_popup = [&missing, &watch](const char* dialog_name) {
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&missing, &watch, dialog_name] {
            QWidget* open = QApplication::activeModalWidget();
            if (!open) open = QApplication::activePopupWidget();
            if (!open || open->objectName() != QLatin1String(dialog_name)) return;
            watch.stop();
            missing << unnamed(QAccessible::queryAccessibleInterface(open));
            open->close();
        });
        watch.start();
    };
    if (shown == "page") {
        missing = unnamed(QAccessible::queryAccessibleInterface(&driver->window));
    } else if (shown == "wall and log") {
        driver->button("wall_button")->click();
        driver->button("log_button")->click();
        QVERIFY(driver->find("screen_wall")->isVisible() && driver->find("log_panel")->isVisible());
        missing = unnamed(QAccessible::queryAccessibleInterface(&driver->window));
    } else if (shown == "more menu") {
        walk_next_popup("more_menu");
        driver->button("more_button")->click();
    } else if (shown == "create dialog") {
        driver->button("create_button")->click();
        auto* dialog = driver->find<QDialog>("create_dialog");
        QTRY_VERIFY(dialog->isVisible());
        missing = unnamed(QAccessible::queryAccessibleInterface(dialog));
        dialog->reject();
    } else if (shown == "edit dialog") {
        walk_next_popup("device_options_dialog");
        driver->trigger("edit_action");
    } else if (shown == "places dialog") {
        driver->table()->selectAll();
        walk_next_popup("place_list_dialog");
        driver->trigger("assign_places_action");
    } else {
        driver->table()->selectAll();
        walk_next_popup("proxy_list_dialog");
        driver->trigger("assign_proxies_action");
    }
    QVERIFY(!watch.isActive());
    QVERIFY2(missing.isEmpty(), qPrintable("unnamed: " + missing.join(", ")));
}

// One item per tile shown, named by its device and state; a stopped device
// has no tile and no item; the table's selection is the items'.
void TestAccessibility::the_wall_offers_a_tile_per_device_shown() {
    QVERIFY(fleet().sdk().start_emulator("Lab_03"));
    auto driver = fleet_window();
    driver->button("wall_button")->click();
    auto* wall = driver->find<ScreenWall>("screen_wall");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(wall);
    QVERIFY(list);
    const auto items = [list] {
        QStringList names;
        for (int child = 0; child < list->childCount(); ++child) {
            QAccessibleInterface* item = list->child(child);
            if (item->role() != QAccessible::ListItem || list->indexOfChild(item) != child) return QStringList{"<not an item>"};
            names << item->text(QAccessible::Name);
        }
        return names;
    };
    QCOMPARE(items(), QStringList({"Lab_01, Running", "Lab_03, Running"}));
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QString("Screens"));
    QCOMPARE(wall->tile_names(), QStringList({"Lab_01", "Lab_03"}));
    driver->field("filter_field")->setText("Lab_03");
    QCOMPARE(items(), QStringList({"Lab_03, Running"}));
    driver->field("filter_field")->clear();
    driver->select("Lab_03");
    QVERIFY(list->child(1)->state().selected);
    QVERIFY(!list->child(0)->state().selected);
    QVERIFY(list->state().multiSelectable);
    // The item is where its tile is drawn.
    QCoreApplication::processEvents();
    const QRect tile = list->child(1)->rect();
    QVERIFY(!tile.isEmpty());
    QCOMPARE(list->childAt(tile.center().x(), tile.center().y()), list->child(1));
}

// A cell without a value reads "none", not its dash; one with a value reads it.
void TestAccessibility::empty_cells_read_none() {
    auto driver = fleet_window();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(driver->table());
    QVERIFY(table && table->tableInterface());
    const int running = driver->row_of("Lab_01"), stopped = driver->row_of("Lab_02");
    QCOMPARE(driver->cell(stopped, DeviceTableModel::Serial), QString("—"));
    const auto read = [table](int row, int column) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QString("<no cell>");
    };
    QCOMPARE(read(stopped, DeviceTableModel::Serial), QString("none"));
    QCOMPARE(read(stopped, DeviceTableModel::Proxy), QString("none"));
    QCOMPARE(read(running, DeviceTableModel::Serial), driver->cell(running, DeviceTableModel::Serial));
    QCOMPARE(read(stopped, DeviceTableModel::Name), QString("Lab_02"));
    QCOMPARE(table->text(QAccessible::Name), QString("Devices"));
}

// The Log and Screens buttons are check boxes that follow their state; the
// More… menu holds the restart setting as a checkable item, as the Devices
// menu does.
void TestAccessibility::toggles_are_announced_as_such() {
    auto driver = fleet_window();
    for (const char* name : {"log_button", "wall_button"}) {
        QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(driver->button(name));
        QCOMPARE(toggle->role(), QAccessible::CheckBox);
        QVERIFY(toggle->state().checkable && !toggle->state().checked);
        driver->button(name)->click();
        QVERIFY2(toggle->state().checked, name);
    }
    QAction* restart = driver->find<QAction>("restart_setting_action");
    const bool saved = restart->isChecked();
    for (const char* menu : {"more_menu", "devices_menu"}) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(driver->find<QMenu>(menu));
        QAccessibleInterface* item = nullptr;
        for (int child = 0; child < list->childCount() && !item; ++child)
            if (list->child(child)->object() == restart) item = list->child(child);
        QVERIFY2(item, menu);
        QCOMPARE(item->text(QAccessible::Name), QString("Restart emulators that exit unexpectedly"));
        QVERIFY(item->state().checkable);
        QCOMPARE(bool(item->state().checked), saved);
        restart->toggle();
        QCOMPARE(bool(item->state().checked), !saved);
        restart->toggle();
    }
}

void TestAccessibility::contrasts_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("ground_rule");
    QTest::addColumn<QString>("ground_property");
    QTest::addColumn<double>("least");
    const QString page = "QWidget", field = "QLineEdit, QComboBox, QSpinBox", button = "QPushButton, ActionButton";
    const QString pressed = "QPushButton:checked, ActionButton:checked", focused = "QPushButton:focus, ActionButton:focus";
    QTest::newRow("field outline on the page") << field << "border" << page << "background" << 3.0;
    QTest::newRow("field focus against its outline") << "QLineEdit:focus, QComboBox:focus, QSpinBox:focus"
                                                     << "border" << field << "border" << 3.0;
    QTest::newRow("button outline on the page") << button << "border" << page << "background" << 3.0;
    QTest::newRow("focus ring on the page") << focused << "border" << page << "background" << 3.0;
    QTest::newRow("focus ring against the outline") << focused << "border" << button << "border" << 3.0;
    QTest::newRow("pressed fill against the resting one") << pressed << "background" << button << "background" << 3.0;
    QTest::newRow("pressed button's text") << pressed << "color" << pressed << "background" << 4.5;
    QTest::newRow("table outline on the page") << "QTableView"
                                               << "border" << page << "background" << 3.0;
    QTest::newRow("selected row on the table") << "QTableView"
                                               << "selection-background-color"
                                               << "QTableView"
                                               << "background" << 3.0;
    QTest::newRow("selected row's text") << "QTableView"
                                         << "selection-color"
                                         << "QTableView"
                                         << "selection-background-color" << 4.5;
    QTest::newRow("selected choice in a combo box's list") << "QComboBox QAbstractItemView"
                                                           << "selection-background-color"
                                                           << "QComboBox QAbstractItemView"
                                                           << "background" << 3.0;
    QTest::newRow("selected menu item on the menu") << "QMenu::item:selected"
                                                    << "background"
                                                    << "QMenu"
                                                    << "background" << 3.0;
    QTest::newRow("selected menu item's text") << "QMenu::item:selected"
                                               << "color"
                                               << "QMenu::item:selected"
                                               << "background" << 4.5;
}

// Control outlines, rings and selections reach 3:1 against what is around
// them, and texts on a changed fill 4.5:1, in the colours the window uses.
void TestAccessibility::contrasts() {
    QFETCH(QString, rule);
    QFETCH(QString, property);
    QFETCH(QString, ground_rule);
    QFETCH(QString, ground_property);
    QFETCH(double, least);
    const QColor colour = sheet_colour(rule, property), ground = sheet_colour(ground_rule, ground_property);
    QVERIFY2(colour.isValid(), qPrintable(rule + " gives " + property + " no colour: " + sheet_value(rule, property)));
    QVERIFY2(ground.isValid(), qPrintable(ground_rule + " gives " + ground_property + " no colour"));
    const double ratio = contrast(colour, ground);
    QVERIFY2(ratio >= least,
             qPrintable(QStringLiteral("%1 against %2: %3:1").arg(colour.name(), ground.name()).arg(ratio, 0, 'f', 2)));
}

// A pressed toggle is told by its fill and a focused one by its ring, so that
// each shows whatever the other is: being pressed leaves the ring alone, and
// the focus the fill.
void TestAccessibility::pressed_is_a_fill_and_focus_a_ring() {
    QCOMPARE(sheet_value("QPushButton:checked, ActionButton:checked", "border"), QString());
    QCOMPARE(sheet_value("QPushButton:focus, ActionButton:focus", "background"), QString());
    QVERIFY(!sheet_value("QPushButton:checked, ActionButton:checked", "background").isEmpty());
    QVERIFY(!sheet_value("QPushButton:focus, ActionButton:focus", "border").isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
