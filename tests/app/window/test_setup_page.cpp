// The setup page's card on the real window: progress display, failure, success.
#include "setup_fixture.h"
#include "sim_layout.h"
#include "window_driver.h"

#include <QCheckBox>
#include <QFile>
#include <QProgressBar>

#include <future>

using test_support::BoxAnswerer;
using test_support::SetupFixture;
using veltrane::SetupProgress;

// Drives the setup page through a real window, each test in a fresh isolated environment with a
// setup fixture built on it. The progress test emits the job runner's signal itself and reads the
// widgets. The others press buttons and then check the card, the status line and the message boxes
// that a BoxAnswerer recorded. The answerer has to exist before the click that may raise a box,
// and environment changes have to come before the action that depends on them.
class TestSetupPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void progress_display_data();
    void progress_display();
    void failing_setup_restores_the_card();
    void refused_setup_restores_the_card();
    void setup_ends_in_device_mode_data();
    void setup_ends_in_device_mode();
    void windows_features_elsewhere_warns();

private:
    // Declared before the fixture, so that it is also destroyed after it if cleanup() has not run.
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
    std::unique_ptr<SetupFixture> fixture_;
};

// The fixture is built from the environment, so the environment comes first. Each test makes its
// window later, when both are in place.
void TestSetupPage::init() {
    env_ = std::make_unique<test_support::IsolatedEnvironment>();
    fixture_ = std::make_unique<SetupFixture>(*env_);
    fixture_->export_sources();
}

void TestSetupPage::cleanup() {
    // The reverse of init(): the fixture goes while the environment it was built from still
    // exists.
    fixture_.reset();
    env_.reset();
}

void TestSetupPage::progress_display_data() {
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");  // -1: none
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // Fits in 32 bits, but twice this size, or this size times 100, does not. The display
    // therefore has to do its sums in 64 bits.
    const qint64 size = 1'500'000'000;
    QTest::newRow("1.5 GB, start") << qint64(0) << size << -1 << 100 << 0;
    // The share is rounded down: 1,499,999,999 of 1,500,000,000 is 99.99… percent and shows 99, so
    // 100 appears only when all bytes are there.
    QTest::newRow("1.5 GB, nearly done") << size - 1 << size << -1 << 100 << 99;
    QTest::newRow("1.5 GB, done") << size << size << -1 << 100 << 100;
    // Twice the announced size would be 200 percent; the bar stops at its maximum.
    QTest::newRow("more than announced") << 2 * size << size << -1 << 100 << 100;
    // With neither a total nor a percentage the maximum becomes 0, which makes a QProgressBar show
    // a busy indicator.
    QTest::newRow("unknown size") << qint64(7 << 20) << qint64(0) << -1 << 0 << 0;
    // A percentage of 0 is a known value, unlike none, so the bar keeps its 0 to 100 range
    // although the total is 0.
    QTest::newRow("percent 0") << qint64(0) << qint64(0) << 0 << 100 << 0;
    QTest::newRow("percent 45") << qint64(0) << qint64(0) << 45 << 100 << 45;
}

void TestSetupPage::progress_display() {
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QFETCH(int, maximum);
    QFETCH(int, value);
    WindowDriver driver;
    // Emitted directly, so the display is tested without a running setup. The table's -1 becomes
    // an empty optional.
    emit driver.window.jobs().setup_progress(SetupProgress{"Java runtime", "Downloading 5 MB", current, total,
                                                           percent < 0 ? std::nullopt : std::optional<int>(percent)});
    auto* bar = driver.find<QProgressBar>("setup_progress");
    QCOMPARE(bar->maximum(), maximum);
    // A busy bar has no position to compare.
    if (maximum > 0) QCOMPARE(bar->value(), value);
    QCOMPARE(driver.find<QLabel>("setup_item")->text(), QString("Currently downloading or preparing: Java runtime"));
    QCOMPARE(driver.find<QLabel>("setup_detail")->text(), QString("Downloading 5 MB"));
    QCOMPARE(driver.status(), QString("Java runtime: Downloading 5 MB"));
}

void TestSetupPage::failing_setup_restores_the_card() {
    // Set after init() and before the click, so the setup started below meets this value.
    qputenv("VELTRANE_JAVA_URL", "");
    WindowDriver driver;
    driver.window.show();
    driver.find<QCheckBox>("license_box")->setChecked(true);
    BoxAnswerer answerer;
    driver.button("setup_button")->click();
    // The card must change within the click itself; the failure comes later from the job, hence
    // the wait of up to ten seconds below.
    QVERIFY(!driver.button("setup_button")->isEnabled());
    QVERIFY(driver.find("setup_progress")->isVisible());
    QVERIFY(answerer.wait_for_boxes(1, 10000));
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Critical);
    QVERIFY(answerer.seen()[0].text.startsWith("Automatic setup has no Java runtime download for this system."));
    QVERIFY(driver.button("setup_button")->isEnabled());
    QVERIFY(!driver.find("setup_progress")->isVisible());
    QVERIFY(!driver.find("setup_detail")->isVisible());
}

void TestSetupPage::refused_setup_restores_the_card() {
    WindowDriver driver;
    driver.window.show();
    driver.find<QCheckBox>("license_box")->setChecked(true);
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    // Occupies the runner until the gate opens. The job holds its own copy of the shared future,
    // and the ten-second limit keeps it from blocking forever.
    driver.window.jobs().command("Holding…", [opened] { opened.wait_for(std::chrono::seconds(10)); });
    driver.button("setup_button")->click();
    // The refusal comes within the click, so the card can be checked at once, while the first job
    // is still held.
    QCOMPARE(driver.status(), QString("Another operation is in progress. Please wait."));
    QVERIFY(driver.button("setup_button")->isEnabled());
    QVERIFY(!driver.find("setup_progress")->isVisible());
    gate.set_value();
    // Lets the held job finish before the window is destroyed.
    QTRY_VERIFY(!driver.busy());
}

void TestSetupPage::setup_ends_in_device_mode_data() {
    QTest::addColumn<QString>("accel");
    QTest::addColumn<bool>("noted");
    QTest::newRow("virtualization works") << "ok" << false;
    QTest::newRow("virtualization needs attention") << "fail" << true;
}

void TestSetupPage::setup_ends_in_device_mode() {
    QFETCH(QString, accel);
    QFETCH(bool, noted);
    // Chosen before the window exists, so whatever it starts meets the chosen outcome.
    sim::set_option(env_->path("sim-state"), "accel", accel);
    WindowDriver driver;
    driver.window.show();
    QVERIFY(driver.find("setup_group")->isVisible());
    driver.find<QCheckBox>("license_box")->setChecked(true);
    BoxAnswerer answerer;
    driver.button("setup_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(driver.find("device_page")->isVisible(), 30000);
    // The page appears before its first refresh is over. Only the label's finished text, together
    // with an idle runner, shows that the checks below see the final state.
    QTRY_VERIFY_WITH_TIMEOUT(!driver.busy() && driver.find<QLabel>("refreshed_at")->text().startsWith("Refreshed at "), 10000);
    const QString sdk = env_->path("localappdata/Veltrane/AndroidSdk");
    QCOMPARE(driver.field("sdk_field")->text(), sdk);
    QVERIFY(!driver.find("setup_group")->isVisible());
    QCOMPARE(driver.find("virtualization_button")->isVisible(), noted);
    // Working virtualization ends without a box; the failing case raises exactly one, and the
    // setup still reaches device mode.
    QCOMPARE(answerer.seen().size(), noted ? 1 : 0);
    if (noted) QCOMPARE(answerer.seen()[0].title, QString("Windows virtualization"));
    QFile settings(env_->path("appdata/Veltrane/settings.json"));
    QVERIFY(settings.open(QIODevice::ReadOnly) && settings.readAll().contains(sdk.toUtf8()));
}

void TestSetupPage::windows_features_elsewhere_warns() {
    WindowDriver driver;
    BoxAnswerer answerer;
    driver.button("virtualization_button")->click();
    // Checked without waiting, so the warning has to be raised and answered inside the click.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].title, QString("Windows virtualization"));
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
}

QTEST_MAIN(TestSetupPage)
#include "test_setup_page.moc"
