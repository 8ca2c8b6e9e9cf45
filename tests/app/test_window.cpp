// The window's frame: modes, the job runner, failures and the smoke test.
#include "test_support.h"
#include "veltrane_error.h"
#include "veltrane_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <future>

using test_support::BoxAnswerer;
using test_support::button;

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opens_in_setup_mode_without_sdk();
    void opens_in_device_mode_with_ready_sdk_data();
    void opens_in_device_mode_with_ready_sdk();
    void busy_refuses_and_running_job_goes_on();
    void failing_job_reports_data();
    void failing_job_reports();
    void job_outliving_its_window_is_dropped();
    void advanced_toggles_sdk_row();
    void open_count_field_accepts_positive_whole_numbers();
    void smoke_test_exits_by_itself();

private:
    // Owned for the length of one test. The windows are locals of the test functions, so they are
    // destroyed before cleanup() releases the environment they use.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestWindow::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestWindow::cleanup() { env_.reset(); }

void TestWindow::opens_in_setup_mode_without_sdk() {
    Veltrane window(true);
    window.show();
    QCOMPARE(window.windowTitle(), QString("Veltrane · Android Emulator Manager"));
    QCOMPARE(window.sdk_field->text(), QString());
    QVERIFY(window.setup_group->isVisible());
    QVERIFY(window.setup_spacer->isVisible());
    QVERIFY(!window.main_panel->isVisible());
    QVERIFY(!window.setup_button->isEnabled());
    window.license_box->click();
    QVERIFY(window.setup_button->isEnabled());
    window.license_box->click();
    QVERIFY(!window.setup_button->isEnabled());
}

void TestWindow::opens_in_device_mode_with_ready_sdk_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("ready");
    QTest::newRow("complete") << "" << true;
    QTest::newRow("no emulator") << "emulator/emulator" << false;
    QTest::newRow("no adb") << "platform-tools/adb" << false;
    QTest::newRow("no avdmanager") << "cmdline-tools/latest/bin/avdmanager" << false;
    QTest::newRow("no Play image") << "system-images/android-35/google_apis_playstore/x86_64/system.img" << false;
}

void TestWindow::opens_in_device_mode_with_ready_sdk() {
    QFETCH(QString, missing);
    QFETCH(bool, ready);
    // The folder the setup installs is found without any saved setting.
    const QString root = env_->path("localappdata/Veltrane/AndroidSdk");
    QStringList files = test_support::ready_sdk_files();
    files.removeAll(missing);
    files << "emulator/emulator";  // found needs the emulator; readiness checks the rest
    if (missing == "emulator/emulator") {
        files.removeAll(missing);
        test_support::write_file(env_->path("appdata/Veltrane/settings.json"), "{\"sdk\": \"" + root.toUtf8() + "\"}");
    }
    test_support::make_sdk_files(root, files);
    Veltrane window(true);
    window.show();
    QCOMPARE(window.sdk_field->text(), root);
    QCOMPARE(window._ready_sdk(), ready);
    QCOMPARE(window.main_panel->isVisible(), ready);
    QCOMPARE(window.setup_group->isVisible(), !ready);
    QCOMPARE(window.setup_spacer->isVisible(), !ready);
}

void TestWindow::busy_refuses_and_running_job_goes_on() {
    Veltrane window(true);
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    QString finished_with;
    window._work(
        "First job…", [opened] { return opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? 42 : 0; },
        [&](int result) { window._set_status(QStringLiteral("Finished with %1").arg(result)); });
    QCOMPARE(window.status_label->text(), QString("First job…"));
    bool second_ran = false;
    window._work("Second job…", [&] { second_ran = true; });
    QCOMPARE(window.status_label->text(), BUSY_TEXT);
    QVERIFY(window.busy);
    gate.set_value();
    QTRY_COMPARE(window.status_label->text(), QString("Finished with 42"));
    QVERIFY(!window.busy);
    QVERIFY(!second_ran);
}

// After a failure the setup button must follow the licence box again. With the box ticked in both
// rows, code that simply enabled the button would pass.
void TestWindow::failing_job_reports_data() {
    QTest::addColumn<bool>("terms_ticked");
    QTest::newRow("terms ticked") << true;
    QTest::newRow("terms not ticked") << false;
}

void TestWindow::failing_job_reports() {
    QFETCH(bool, terms_ticked);
    Veltrane window(true);
    window.show();
    window.license_box->setChecked(terms_ticked);
    window.setup_button->setEnabled(false);
    window.setup_progress->show();
    window.setup_item->show();
    BoxAnswerer answerer;
    window._work("Working…", []() -> int { throw veltrane::VeltraneError("The tool broke."); });
    QVERIFY(answerer.wait_for_boxes(1));
    QCOMPARE(answerer.seen()[0].title, QString("Veltrane"));
    QCOMPARE(answerer.seen()[0].text, QString("The tool broke."));
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(window.status_label->text(), QString("The tool broke."));
    QVERIFY(!window.busy);
    QCOMPARE(window.setup_button->isEnabled(), terms_ticked);
    QVERIFY(!window.setup_progress->isVisible());
    QVERIFY(!window.setup_item->isVisible());
}

void TestWindow::job_outliving_its_window_is_dropped() {
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::promise<void> done;
    auto finished = done.get_future();
    bool callback_ran = false;
    {
        Veltrane window(true);
        window._work(
            "Working…",
            [opened, signal = std::make_shared<std::promise<void>>(std::move(done))] {
                opened.wait();
                signal->set_value();
                return 1;
            },
            [&](int) { callback_ran = true; });
    }
    // The window is gone; the job finishes and reports to nobody.
    gate.set_value();
    QCOMPARE(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    QTest::qWait(50);
    QVERIFY(!callback_ran);
}

void TestWindow::advanced_toggles_sdk_row() {
    Veltrane window(true);
    window.show();
    QVERIFY(!window.sdk_row_widget->isVisible());
    QPushButton* advanced = button(window, "Advanced: choose an existing Android SDK");
    advanced->click();
    QVERIFY(window.sdk_row_widget->isVisible());
    advanced->click();
    QVERIFY(!window.sdk_row_widget->isVisible());
}

void TestWindow::open_count_field_accepts_positive_whole_numbers() {
    Veltrane window(true);
    window.show();
    QLineEdit* field = window.open_count_field;
    const std::pair<const char*, const char*> typed[] = {{"0", ""}, {"07", "7"}, {"12", "12"}, {"1a2", "12"}, {"-3", "3"}};
    for (const auto& [keys, text] : typed) {
        field->clear();
        QTest::keyClicks(field, keys);
        QCOMPARE(field->text(), QString(text));
    }
}

void TestWindow::smoke_test_exits_by_itself() {
    QProcess veltrane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    veltrane.setProcessEnvironment(environment);
    veltrane.start(QStringLiteral(VELTRANE_BINARY), {"--smoke-test"});
    QVERIFY(veltrane.waitForFinished(20000));
    QCOMPARE(veltrane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(veltrane.exitCode(), 0);
}

// Creates the QApplication that widgets need. The moc include below is required because a Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
