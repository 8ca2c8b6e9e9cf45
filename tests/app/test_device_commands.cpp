// The device panel's buttons on the real window, against simulated emulators.
#include "driver_settings.h"
#include "simulated_sdk.h"
#include "veltrane_window.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <future>

using test_support::BoxAnswerer;
using test_support::button;
using test_support::select_row;
using test_support::SimulatedSdk;

// Presses the device panel's buttons and checks the status line, the table, the settings file and
// the simulated emulators. Every test and data row gets its own environment and SDK from init();
// the test then adds AVDs, writes the settings and opens a window with loaded_window(), in that
// order, since the window loads what is already there. Accepted commands work in the background
// while busy is set, so their results are polled for. Refusals are checked straight after the
// click, through a BoxAnswerer that has to exist before it.
class TestDeviceCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void create_devices_numbers_the_batch();
    void create_devices_refuses_bad_prefix_data();
    void create_devices_refuses_bad_prefix();
    void open_many_saves_target_before_busy_check();
    void open_many_opens_and_selects_last();
    void running_commands_on_stopped_avd_data();
    void running_commands_on_stopped_avd();
    void start_missing_image_offers_play_device();
    void start_failing_synchronously_warns();
    void saved_proxy_outlives_its_avd();
    void save_proxy_rules();
    void play_and_launch_on_running_device();

private:
    std::unique_ptr<Veltrane> loaded_window();
    // A file that can't be opened reads as empty, so a contains() check on it fails like any other
    // mismatch.
    QByteArray saved_settings() const {
        QFile file(env_->path("appdata/Veltrane/settings.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The extra text is pasted in after the sdk member, so it must start with a comma: `, "theme":
    // "dark"` gives {"sdk": "…", "theme": "dark"}. The root is not escaped, so it must hold no
    // quotes or backslashes.
    void save_settings(const QByteArray& extra = "") const {
        test_support::write_file(env_->path("appdata/Veltrane/settings.json"),
                                 "{\"sdk\": \"" + sdk_->root().toUtf8() + "\"" + extra + "}");
    }
    // Declared before sdk_, which is built on it, so that default destruction also removes the SDK
    // first.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SimulatedSdk> sdk_;
};

// Shorter than a real start's wait, yet long enough for a simulated emulator
// on a loaded machine to hold its ports before the next start looks for a pair.
void TestDeviceCommands::initTestCase() { veltrane::driver_settings().launch_check_delay = std::chrono::milliseconds(1000); }

// Qt Test calls this before each test function and again for each data row, so no AVD, setting or
// emulator record carries over.
void TestDeviceCommands::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    sdk_ = std::make_unique<SimulatedSdk>(*env_);
    sdk_->set_option("boot_delay_ms", "0");
}

void TestDeviceCommands::cleanup() {
    // The SDK was constructed from *env_, so it goes while the environment still exists.
    sdk_.reset();
    env_.reset();
}

// A window that has loaded the simulated SDK and filled its table.
std::unique_ptr<Veltrane> TestDeviceCommands::loaded_window() {
    auto window = std::make_unique<Veltrane>(true);
    window->show();
    window->load_sdk();
    // Being idle is not enough, as the window may not have loaded anything yet; the "AVD(s) ·"
    // summary shows that the load finished. A timeout only warns, and the test then fails at its
    // own checks with the status in the log.
    if (!QTest::qWaitFor([&] { return !window->busy && window->status_label->text().contains("AVD(s) ·"); }, 10000))
        qWarning("the SDK did not load: %s", qPrintable(window->status_label->text()));
    return window;
}

void TestDeviceCommands::create_devices_numbers_the_batch() {
    save_settings();
    auto window = loaded_window();
    window->prefix_field->setText("  Lab ");
    window->count_field->setValue(3);
    button(*window, "Create devices")->click();
    // Compared before the event loop runs again, so the click itself must set this text.
    QCOMPARE(window->status_label->text(), QString("Creating 3 AVD(s)…"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy && window->table->rowCount() == 3, 10000);
    // Rows count from 0, so row 2 is the last of Lab_01 to Lab_03; the spaces around the prefix
    // are gone.
    QCOMPARE(window->table->item(2, 0)->text(), QString("Lab_03"));
    QVERIFY(QFile::exists(sdk_->avd_home() + "/Lab_02.ini"));
}

void TestDeviceCommands::create_devices_refuses_bad_prefix_data() {
    QTest::addColumn<QString>("prefix");
    QTest::newRow("starts with a digit") << "1Lab";
    // "_01" brings 38 characters to 41, so the check has to cover the finished name and not just
    // the prefix.
    QTest::newRow("38 characters, 41 with the number") << QString(38, 'L');
}

void TestDeviceCommands::create_devices_refuses_bad_prefix() {
    QFETCH(QString, prefix);
    save_settings();
    auto window = loaded_window();
    window->prefix_field->setText(prefix);
    BoxAnswerer answerer;
    button(*window, "Create devices")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[0].text,
             QString("AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    // The prefix is refused before any background work begins.
    QVERIFY(!window->busy);
}

void TestDeviceCommands::open_many_saves_target_before_busy_check() {
    save_settings();
    auto window = loaded_window();
    std::promise<void> gate;
    // share() makes the future copyable, so the lambda below can capture it by value.
    auto opened = gate.get_future().share();
    // Keeps the window busy for as long as the test needs, by blocking the job on the gate. The
    // 10-second cap lets the job end even if the gate is never opened.
    window->_work("Holding…", [opened] { opened.wait_for(std::chrono::seconds(10)); });
    window->open_count_field->setText("5");
    button(*window, "Open this many")->click();
    QCOMPARE(window->status_label->text(), QString("Another operation is in progress. Please wait."));
    // The typed target is stored although the command itself was refused.
    QVERIFY(saved_settings().contains("\"open_count\": 5"));
    gate.set_value();
    QTRY_VERIFY(!window->busy);
    // The refused click was not queued either: nothing starts once the window is free again.
    QVERIFY(sdk_->running().isEmpty());
}

void TestDeviceCommands::open_many_opens_and_selects_last() {
    sdk_->add_avd("Play_01");
    // Veltrane_01 does not exist yet. With a target of 2 and only Play_01 present, the command has
    // to create it, and it should then pick up the proxy saved under that name.
    save_settings(R"(, "proxies": {"Veltrane_01": "127.0.0.1:3128"})");
    auto window = loaded_window();
    select_row(window->table, "Play_01");
    window->open_count_field->setText("2");
    button(*window, "Open this many")->click();
    // Also ends on idle, since the "Opened" text may already have been replaced by the time it is
    // polled; the next wait then requires the refreshed table.
    QTRY_VERIFY_WITH_TIMEOUT(window->status_label->text().startsWith("Opened 2 device(s)") || !window->busy, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy && window->table->rowCount() == 2, 15000);
    // The selection has moved from Play_01 to the device opened last.
    QCOMPARE(window->selected_name(), QString("Veltrane_01"));
    // Each emulator writes its record a moment after its start was accepted.
    QTRY_COMPARE(sdk_->running().keys(), QStringList({"Play_01", "Veltrane_01"}));
    QVERIFY(test_support::started_emulator_log(*env_, "Veltrane_01").contains("Using HTTP proxy 127.0.0.1:3128"));

    // Enough are open now: only a report, no refresh.
    button(*window, "Open this many")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->status_label->text(), QString("Already have 2 Google Play emulator(s) open."), 10000);
    QVERIFY(!window->busy);
}

void TestDeviceCommands::running_commands_on_stopped_avd_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Stop") << "Stop";
    QTest::newRow("Open Play Store") << "Open Play Store";
    QTest::newRow("View app on Play") << "View app on Play";
    QTest::newRow("Launch installed app") << "Launch installed app";
}

void TestDeviceCommands::running_commands_on_stopped_avd() {
    // The command is the button's label, used both to find the button and to name the row.
    QFETCH(QString, command);
    sdk_->add_avd("Idle_01");
    save_settings();
    auto window = loaded_window();
    BoxAnswerer answerer;
    button(*window, command)->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Select an AVD first."));
    select_row(window->table, "Idle_01");
    button(*window, command)->click();
    // The same answerer keeps collecting, so the second refusal is entry 1. The first came from
    // having no selection, this one from a stopped AVD.
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen()[1].text, QString("Start the selected AVD first."));
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Information);
    QVERIFY(!window->busy);
}

void TestDeviceCommands::start_missing_image_offers_play_device() {
    sdk_->add_avd("Legacy", sim::OLDER_PLAY_IMAGE);
    // The new device's name has a saved proxy on purpose: the log check below expects the
    // replacement to start without it, unlike a device made by "Open this many".
    save_settings(R"(, "proxies": {"Legacy": "10.0.0.9:8080", "Veltrane_01": "10.0.0.9:8080"})");
    auto window = loaded_window();
    select_row(window->table, "Legacy");
    {
        // Scoped so that this answerer is gone before the one that says Yes is created.
        BoxAnswerer answerer(QMessageBox::No);
        button(*window, "Start")->click();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].title, QString("Create a working device?"));
        QVERIFY(!window->busy);
    }
    BoxAnswerer answerer(QMessageBox::Yes);
    button(*window, "Start")->click();
    QCOMPARE(window->status_label->text(), QString("Creating a Google Play device…"));
    // Legacy is kept beside its replacement, which makes two rows.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy && window->table->rowCount() == 2, 15000);
    QCOMPARE(window->selected_name(), QString("Veltrane_01"));
    QTRY_VERIFY(sdk_->running().contains("Veltrane_01"));
    const QByteArray log = test_support::started_emulator_log(*env_, "Veltrane_01");
    // Confirms that the log has real content, so that the missing proxy line below means
    // something.
    QVERIFY(log.contains("Android console listening"));
    QVERIFY(!log.contains("HTTP proxy"));

    // Without an image or a profile to offer, only a warning.
    window->image_field->clear();
    select_row(window->table, "Legacy");
    button(*window, "Start")->click();
    // Entry 0 is the offer answered with Yes above; the warning is the second box.
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen()[1].title, QString("Missing Android image"));
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
}

void TestDeviceCommands::start_failing_synchronously_warns() {
    sdk_->add_avd("Play_01");
    save_settings();
    auto window = loaded_window();
    select_row(window->table, "Play_01");
    // Changed after loading, so the table still lists Play_01 while the start looks for its tools
    // in a folder that is not there.
    window->sdk_field->setText(env_->path("gone"));
    BoxAnswerer answerer;
    button(*window, "Start")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QVERIFY(answerer.seen()[0].text.startsWith("Missing Android SDK tools: "));
    QVERIFY(!window->busy);
}

void TestDeviceCommands::saved_proxy_outlives_its_avd() {
    // The proxy is saved before any Lab_01 exists; the AVD created under that name must take it
    // over.
    save_settings(R"(, "proxies": {"Lab_01": "127.0.0.1:3128"})");
    auto window = loaded_window();
    window->prefix_field->setText("Lab");
    window->count_field->setValue(1);
    button(*window, "Create devices")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy && window->table->rowCount() == 1, 10000);
    // Column 4 shows the proxy, here before the device has ever been started.
    QCOMPARE(window->table->item(0, 4)->text(), QString("127.0.0.1:3128"));
    select_row(window->table, "Lab_01");
    button(*window, "Start")->click();
    // The port is not fixed, so the message is matched by its beginning and, on the next line, its
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(window->status_label->text().startsWith("Launched Lab_01 on emulator-"), 10000);
    QVERIFY(window->status_label->text().endsWith(". Waiting for Android to boot…"));
    QVERIFY(test_support::started_emulator_log(*env_, "Lab_01").contains("Using HTTP proxy 127.0.0.1:3128"));
}

void TestDeviceCommands::save_proxy_rules() {
    sdk_->add_avd("Idle_01");
    // The proxies are an array where an object belongs, and saving must replace it. The theme
    // entry, which this command has no part in, must survive the rewrite.
    save_settings(R"(, "proxies": ["not", "an", "object"], "theme": "dark")");
    auto window = loaded_window();
    select_row(window->table, "Idle_01");
    BoxAnswerer answerer;
    window->proxy_field->setText("user:pw@proxy:8080");
    button(*window, "Save proxy")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Proxy must be host:port or [IPv6]:port, without credentials."));

    window->proxy_field->setText("  proxy.lan:3128 ");
    button(*window, "Save proxy")->click();
    QCOMPARE(window->status_label->text(), QString("Proxy saved. Restart this emulator to apply it."));
    QCOMPARE(window->table->item(0, 4)->text(), QString("proxy.lan:3128"));
    // Matches the layout too: two spaces per level, and a single entry with the spaces around the
    // value trimmed.
    QVERIFY(saved_settings().contains("\"proxies\": {\n    \"Idle_01\": \"proxy.lan:3128\"\n  }"));
    QVERIFY(saved_settings().contains("\"theme\": \"dark\""));

    // Only spaces, which trim to nothing: this removes the entry, leaving an empty object in the
    // file and a dash in the table.
    window->proxy_field->setText("   ");
    button(*window, "Save proxy")->click();
    QCOMPARE(window->table->item(0, 4)->text(), QString("—"));
    QVERIFY(saved_settings().contains("\"proxies\": {}"));
}

void TestDeviceCommands::play_and_launch_on_running_device() {
    sdk_->add_avd("Phone_01");
    // Started before the window loads, so the first load already finds the device running. A port
    // of 0 means that it did not start.
    const int port = sdk_->start_emulator("Phone_01");
    QVERIFY(port);
    save_settings();
    auto window = loaded_window();
    select_row(window->table, "Phone_01");
    BoxAnswerer answerer;
    button(*window, "View app on Play")->click();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].text, QString("Enter an Android package ID to view its Play listing."));
    // With the package field still empty, each of the two commands explains itself in its own
    // words.
    button(*window, "Launch installed app")->click();
    QCOMPARE(answerer.seen()[1].text, QString("Enter the installed app's Android package ID."));

    button(*window, "Open Play Store")->click();
    QTRY_COMPARE(window->status_label->text(), QString("Google Play opened on Phone_01"));
    window->package_field->setText(" com.android.chrome ");
    button(*window, "Launch installed app")->click();
    QTRY_COMPARE(window->status_label->text(), QString("Launched com.android.chrome on Phone_01"));
    // One launch for the Play Store and one for the app; the two clicks refused above added none.
    QCOMPARE(sdk_->launches().size(), 2);

    button(*window, "Stop")->click();
    QCOMPARE(window->status_label->text(), QString("Stopping Phone_01…"));
    QTRY_VERIFY_WITH_TIMEOUT(sdk_->running().isEmpty(), 10000);
    // The refresh that follows a stop must not outlive the test.
    QTRY_VERIFY_WITH_TIMEOUT(!window->busy, 10000);
}

// Creates the QApplication that the window needs, then runs the private slots in the order they
// are declared.
QTEST_MAIN(TestDeviceCommands)
#include "test_device_commands.moc"
