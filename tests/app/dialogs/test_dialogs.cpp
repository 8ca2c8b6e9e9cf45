// The commands' dialogs on the real window: what they take, what they tell
// while the user types, and what they leave alone when cancelled.
#include "fleet_test.h"
#include "window_driver.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using test_support::BoxAnswerer;

class TestDialogs : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDialogs() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void duplicate_tells_what_is_wrong_with_the_name_data();
    void duplicate_tells_what_is_wrong_with_the_name();
};

void TestDialogs::duplicate_tells_what_is_wrong_with_the_name_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    const QString rule = "AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max).";
    QTest::newRow("a good name, trimmed") << " Lab_copy "
                                          << "";
    QTest::newRow("bad characters") << "bad name!" << rule;
    QTest::newRow("empty") << "" << rule;
    QTest::newRow("41 characters") << QString(41, 'L') << rule;
    QTest::newRow("an existing AVD") << "Lab_02"
                                     << "AVD already exists: Lab_02";
}

// A name OK cannot take keeps the dialog open with it, the reason under it.
void TestDialogs::duplicate_tells_what_is_wrong_with_the_name() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().save_settings_naming_sdk();
    auto window = loaded_window();
    window->select("Lab_01");
    QString offered, told;
    bool ok_enabled = false, stayed_open = false;
    on_next<QDialog>([&](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>("copy_name_field");
        offered = field->text();
        field->setText(name);
        told = dialog->findChild<QLabel*>("copy_name_problem")->text();
        ok_enabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        dialog->accept();
        stayed_open = dialog->isVisible();
        if (stayed_open) {
            QCOMPARE(field->text(), name);
            dialog->reject();
        }
    });
    BoxAnswerer answerer;
    window->trigger("duplicate_action");
    QCOMPARE(offered, QString("Lab_01_copy"));
    QCOMPARE(told, problem);
    QCOMPARE(ok_enabled, problem.isEmpty());
    QCOMPARE(stayed_open, !problem.isEmpty());
    QVERIFY(answerer.seen().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy() && window->rows() == (problem.isEmpty() ? 3 : 2), 10000);
    if (problem.isEmpty()) QTRY_COMPARE(window->selected(), QString("Lab_copy"));
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
