// The settings file shared by the window and veltrane-cli.
#include "settings.h"
#include "test_support.h"
#include "veltrane_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <future>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace veltrane;
using test_support::write_file;

namespace {

// Every key of the settings' table, with the keys of its devices' entries,
// and the name of its row.
QList<std::pair<const setting_rules::Key*, QString>> every_key() {
    QList<std::pair<const setting_rules::Key*, QString>> found;
    const auto add = [&](const auto& self, const setting_rules::Key* key, const QString& row) -> void {
        found.append({key, row});
        if (key->entry) self(self, key->entry, QString(key->entry->name).arg("a device"));
        for (const setting_rules::Key* member : key->members) self(self, member, QString(member->name) + " of a device");
    };
    for (const setting_rules::Key* key : setting_rules::keys::all) add(add, key, key->name);
    return found;
}

QString options_text(const StartOptions& options) {
    return QStringLiteral("headless=%1 gpu=%2 boot_animation=%3 restart=%4")
        .arg(options.headless ? "true" : "false", options.gpu, options.boot_animation ? "true" : "false",
             options.restart ? (*options.restart ? "true" : "false") : "none");
}

QString optional_number(const auto& value) { return value ? QString::number(*value) : QString("none"); }

// Each part of the window's layout in hex: geometry|docks|splitter|columns.
QString window_text(const Settings& settings) {
    const Settings::WindowLayout layout = settings.window_layout();
    return QStringList{layout.geometry.toHex(), layout.docks.toHex(), layout.splitter.toHex(), layout.columns.toHex()}.join('|');
}

QString proxies_text(const Settings& settings) {
    QStringList pairs;
    const auto proxies = settings.proxies();
    for (auto it = proxies.begin(); it != proxies.end(); ++it) pairs << it.key() + "=" + it.value();
    return pairs.join(' ');
}

// A value that breaks the key's rule, how the settings read the key then,
// and what the user is told: "KEY|" and the sentence after "must be ".
struct WrongValue {
    const setting_rules::Key* key;
    QByteArray json;
    std::function<QString(const Settings&)> read;
    QString read_as;
    QString told;
};

const std::vector<WrongValue>& wrong_values() {
    namespace keys = setting_rules::keys;
    const auto options = [](const Settings& settings) { return options_text(settings.start_options("Lab_01")); };
    const QString default_options = "headless=false gpu= boot_animation=true restart=none";
    const auto place = [](const Settings& settings) { return place_text(settings.place("Lab_01")); };
    static const std::vector<WrongValue> values{
        {&keys::sdk, R"({"sdk": ["/opt/sdk"]})", &Settings::sdk, "",
         R"(sdk|a folder's path as text, not ["/opt/sdk"]; no SDK folder is used.)"},
        {&keys::open_count, R"({"open_count": "5"})", [](const Settings& s) { return optional_number(s.open_count()); }, "none",
         R"(open_count|a whole number from 1 to 9223372036854775807, not "5"; the window's own count is used.)"},
        {&keys::proxies, R"({"proxies": ["h:1"]})", proxies_text, "",
         R"(proxies|an object of device names and proxies, not ["h:1"]; no device has a proxy.)"},
        {&keys::device_proxy, R"({"proxies": {"Lab_01": "h", "Lab_02": " h:2 "}})", proxies_text, "Lab_02=h:2",
         R"(The proxy of Lab_01|HOST:PORT or [IPv6]:PORT as text, not "h"; it starts without one.)"},
        {&keys::start_options, R"({"start_options": true})", options, default_options,
         "start_options|an object of device names and their options, not true; every device starts with the default "
         "options."},
        {&keys::device_start_options, R"({"start_options": {"Lab_01": "headless"}})", options, default_options,
         R"(The start options of Lab_01|an object, not "headless"; none are used.)"},
        {&keys::headless, R"({"start_options": {"Lab_01": {"headless": "yes", "boot_animation": false}}})", options,
         "headless=false gpu= boot_animation=false restart=none",
         R"(headless of Lab_01|true or false, not "yes"; false is used.)"},
        {&keys::boot_animation, R"({"start_options": {"Lab_01": {"boot_animation": 0, "headless": true}}})", options,
         "headless=true gpu= boot_animation=true restart=none", "boot_animation of Lab_01|true or false, not 0; true is used."},
        {&keys::restart, R"({"restart_crashed": true, "start_options": {"Lab_01": {"restart": "no"}}})",
         [](const Settings& s) { return QString(s.restarts("Lab_01") ? "true" : "false"); }, "true",
         R"(restart of Lab_01|true or false, not "no"; restart_crashed is used.)"},
        {&keys::gpu, R"({"start_options": {"Lab_01": {"gpu": "Host"}}})", options, default_options,
         R"(gpu of Lab_01|one of auto, host, swiftshader_indirect, software, not "Host"; the emulator's own choice is used.)"},
        {&keys::places, R"({"places": []})", place, "",
         "places|an object of device names and their places, not []; no device has a place."},
        {&keys::device_place, R"({"places": {"Lab_01": "Berlin"}})", place, "",
         R"(The place of Lab_01|an object, not "Berlin"; it has none.)"},
        {&keys::latitude, R"({"places": {"Lab_01": {"latitude": 91, "longitude": 11.5, "timezone": "Europe/Berlin"}}})", place,
         "Europe/Berlin", "latitude of Lab_01|a number of degrees from -90 to 90, not 91; it has no location."},
        {&keys::longitude, R"({"places": {"Lab_01": {"latitude": 48, "longitude": "11"}}})", place, "",
         R"(longitude of Lab_01|a number of degrees from -180 to 180, not "11"; it has no location.)"},
        {&keys::altitude, R"({"places": {"Lab_01": {"latitude": 48.5, "longitude": -11.25, "altitude": true}}})", place,
         "48.5, -11.25",
         "altitude of Lab_01|a number of metres from -1000 to 100000, not true; the emulator's own altitude is used."},
        {&keys::time_zone, R"({"places": {"Lab_01": {"timezone": "Mars/Olympus"}}})", place, "",
         R"(timezone of Lab_01|a time zone name such as Europe/Berlin, not "Mars/Olympus"; the PC's own time zone is used.)"},
        {&keys::network_speed, R"({"places": {"Lab_01": {"network_speed": "5g", "network_latency": "edge"}}})", place,
         "full/edge",
         R"(network_speed of Lab_01|one of gsm, hscsd, gprs, edge, umts, hsdpa, lte, evdo, full, not "5g"; the network is not limited.)"},
        {&keys::network_latency, R"({"places": {"Lab_01": {"network_latency": "full"}}})", place, "",
         R"(network_latency of Lab_01|one of gsm, hscsd, gprs, edge, umts, hsdpa, lte, evdo, none, not "full"; the network is not delayed.)"},
        {&keys::restart_crashed, R"({"restart_crashed": "true"})",
         [](const Settings& s) { return QString(s.restart_crashed() ? "true" : "false"); }, "false",
         R"(restart_crashed|true or false, not "true"; false is used.)"},
        {&keys::proxy_check_target, R"({"proxy_check_target": 443})", &Settings::proxy_check_target, "play.googleapis.com:443",
         "proxy_check_target|HOST:PORT as text, with a port from 1 to 65535, not 443; play.googleapis.com:443 is used."},
        {&keys::memory_margin_mb, R"({"memory_margin_mb": 65537})",
         [](const Settings& s) { return QString::number(s.memory_margin_mb()); }, "1024",
         "memory_margin_mb|a whole number of megabytes from 0 to 65536, not 65537; 1024 is used."},
        {&keys::start_parallel, R"({"start_parallel": 2.0})",
         [](const Settings& s) { return QString::number(s.start_parallel()); }, "4",
         "start_parallel|a whole number from 1 to 16, not 2.0; 4 is used."},
        {&keys::wall_interval_seconds, R"({"wall_interval_seconds": 3601})",
         [](const Settings& s) { return QString::number(s.wall_interval_seconds()); }, "3",
         "wall_interval_seconds|a whole number of seconds from 1 to 3600, not 3601; 3 is used."},
        {&keys::log_panel_height, R"({"log_panel_height": -1})",
         [](const Settings& s) { return optional_number(s.log_panel_height()); }, "none",
         "log_panel_height|a whole number of pixels from 1 to 10000, not -1; the panel's own height is used."},
        {&keys::window, R"({"window": "maximized"})", window_text, "|||",
         R"(window|an object, not "maximized"; the window opens at its own size and layout.)"},
        {&keys::window_geometry, R"({"window": {"geometry": 12, "docks": "AAE="}})", window_text, "|0001||",
         "geometry of window|the window's saved state as base64 text, not 12; the window's own is used."},
        {&keys::window_docks, R"({"window": {"docks": [1], "columns": "not base64!"}})", window_text, "|||",
         "docks of window|the window's saved state as base64 text, not [1]; the window's own is used."},
        {&keys::window_splitter, R"({"window": {"splitter": true}})", window_text, "|||",
         "splitter of window|the window's saved state as base64 text, not true; the window's own is used."},
        {&keys::window_columns, R"({"window": {"columns": {}}})", window_text, "|||",
         "columns of window|the window's saved state as base64 text, not {}; the window's own is used."},
    };
    return values;
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unusable_files_read_as_empty_data();
    void unusable_files_read_as_empty();
    void values_read_data();
    void values_read();
    void wrong_values_are_told_data();
    void wrong_values_are_told();
    void every_key_tells_a_wrong_value_data();
    void every_key_tells_a_wrong_value();
    void save_keeps_unknown_keys_and_format();
    void save_keeps_what_others_saved_meanwhile();
    void save_waits_for_the_lock();
    void proxies_are_validated_and_cleared();
    void failed_save_keeps_the_changes();
    void start_options_are_kept_per_device();
    void places_are_kept_per_device();
    void text_with_a_byte_order_mark_is_read_data();
    void text_with_a_byte_order_mark_is_read();
    void an_earlier_kept_file_is_never_overwritten();
    void only_leftovers_of_interrupted_saves_go();
    void a_file_that_cannot_be_read_is_never_saved_over_data();
    void a_file_that_cannot_be_read_is_never_saved_over();
    void a_profile_named_outside_ascii();
    void a_saved_file_is_this_users_alone();

private:
    QString path() const { return env_->path("appdata/Veltrane/settings.json"); }
    QByteArray saved() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestSettingsFile::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestSettingsFile::cleanup() { env_.reset(); }

void TestSettingsFile::unusable_files_read_as_empty_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("as_folder");
    QTest::addColumn<QString>("why");  // what the user is told at once
    const QString not_json = "it is not JSON (at byte %1)";
    QTest::newRow("missing") << QByteArray() << false << "";
    QTest::newRow("unreadable") << QByteArray() << true << "";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"sdk\": \"\xff\xfe\"}") << false << not_json.arg(10);
    QTest::newRow("invalid JSON") << QByteArray("{\"sdk\": ") << false << not_json.arg(9);
    QTest::newRow("JSON array") << QByteArray("[1, 2]") << false << "it is JSON, but not an object of keys and values";
    QTest::newRow("trailing comma") << QByteArray("{\"sdk\": \"/opt/sdk\",}") << false << not_json.arg(20);
    QTest::newRow("a // comment") << QByteArray("{\"sdk\": \"/opt/sdk\" // mine\n}") << false << not_json.arg(20);
    QTest::newRow("a Latin-1 byte") << QByteArray("{\"sdk\": \"/opt/Andr\xe9\"}") << false << not_json.arg(20);
    QTest::newRow("NUL bytes") << QByteArray("{\"sdk\": \"/opt/sdk\"}\0\0", 21) << false << "it holds a NUL byte";
    QTest::newRow("a number beyond doubles")
        << QByteArray("{\"open_count\": 1e400}") << false << "it holds a number beyond what a number can hold";
    QTest::newRow("1e999 in a middle value") << QByteArray("{\"memory_margin_mb\": 1e999, \"sdk\": \"/opt/sdk\"}") << false
                                             << "it holds a number beyond what a number can hold";
    QTest::newRow("NaN") << QByteArray("{\"sdk\": \"/opt/sdk\", \"wall_interval_seconds\": NaN}") << false << not_json.arg(46);
    QTest::newRow("UTF-16 without a byte-order mark") << QByteArray("{\0}\0", 4) << false << "it holds a NUL byte";
    QTest::newRow("nested 90,000 deep") << "{\"a\": " + QByteArray(90000, '[') + QByteArray(90000, ']') + "}" << false
                                        << "it is nested deeper than 64 levels";
    QTest::newRow("nested 65 deep") << "{\"a\": " + QByteArray(64, '[') + QByteArray(64, ']') + "}" << false
                                    << "it is nested deeper than 64 levels";
    QTest::newRow("larger than 4 MiB") << "{\"sdk\": \"" + QByteArray(5 << 20, 'a') + "\"}" << false << "it is larger than 4 MiB";
    QTest::newRow("nested 65 deep, in a middle value")
        << "{\"a\": " + QByteArray(64, '[') + "1" + QByteArray(64, ']') + ", \"sdk\": \"/opt/sdk\"}" << false
        << "it is nested deeper than 64 levels";
}

void TestSettingsFile::unusable_files_read_as_empty() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, as_folder);
    QFETCH(QString, why);
    if (as_folder) QDir().mkpath(path());
    else if (!contents.isEmpty()) write_file(path(), contents);
    Settings settings;
    QCOMPARE(settings.path(), path());
    QCOMPARE(settings.sdk(), QString());
    QVERIFY(!settings.open_count());
    QVERIFY(settings.proxies().isEmpty());
    // Told at once, not only at the next save.
    const QStringList told =
        why.isEmpty() ? QStringList()
                      : QStringList{"The settings file " + QDir::toNativeSeparators(path()) + " could not be read: " + why +
                                    ". Its settings are not used; the next save keeps it under another "
                                    "name beside it and starts a new one."};
    QCOMPARE(settings.problems(), told);
    if (as_folder) return;
    // The next save writes a valid object, and keeps what was there aside,
    // saying so once.
    QStringList notices;
    settings.set_notice_handler([&](const QString& text) { notices << text; });
    settings.set_sdk("");
    settings.set_open_count(2);
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"sdk\": \"\",\n  \"open_count\": 2\n}"));
    const QStringList kept = QDir(env_->path("appdata/Veltrane")).entryList({"settings.json.unreadable-*"});
    QCOMPARE(kept.size(), contents.isEmpty() ? 0 : 1);
    QCOMPARE(notices.size(), kept.size());
    if (kept.isEmpty()) return;
    QFile original(env_->path("appdata/Veltrane/" + kept[0]));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), contents);
    QCOMPARE(notices[0], QStringLiteral("The settings file %1 could not be read, so it was kept as %2 and a new one was started.")
                             .arg(QDir::toNativeSeparators(path()), QDir::toNativeSeparators(original.fileName())));
    QVERIFY(settings.problems().isEmpty());
    settings.save();
    QCOMPARE(notices.size(), 1);
}

void TestSettingsFile::values_read_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sdk");
    QTest::addColumn<qint64>("open_count");  // 0: none
    QTest::addColumn<QString>("proxies");
    QTest::newRow("all set") << QByteArray(R"({"sdk": "/opt/sdk", "open_count": 7, "proxies": {"A": "h:1", "B": "h:2"}})")
                             << "/opt/sdk" << qint64(7) << "A=h:1 B=h:2";
    QTest::newRow("zero") << QByteArray(R"({"open_count": 0})") << "" << qint64(0) << "";
    QTest::newRow("negative") << QByteArray(R"({"open_count": -4})") << "" << qint64(0) << "";
    QTest::newRow("fraction") << QByteArray(R"({"open_count": 3.5})") << "" << qint64(0) << "";
    QTest::newRow("whole fraction") << QByteArray(R"({"open_count": 3.0})") << "" << qint64(0) << "";
    QTest::newRow("boolean") << QByteArray(R"({"open_count": true})") << "" << qint64(0) << "";
    QTest::newRow("string") << QByteArray(R"({"open_count": "5"})") << "" << qint64(0) << "";
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"open_count": 18446744073709551615})") << "" << qint64(0) << "";
    QTest::newRow("non-string sdk") << QByteArray(R"({"sdk": 12})") << "" << qint64(0) << "";
    QTest::newRow("proxies not an object") << QByteArray(R"({"proxies": 7})") << "" << qint64(0) << "";
    QTest::newRow("nested 64 deep") << "{\"a\": " + QByteArray(63, '[') + QByteArray(63, ']') + ", \"sdk\": \"/opt/sdk\"}"
                                    << "/opt/sdk" << qint64(0) << "";
    QTest::newRow("non-string proxy") << QByteArray(R"({"proxies": {"A": 1, "B": "h:2"}})") << "" << qint64(0) << "B=h:2";
}

void TestSettingsFile::values_read() {
    QFETCH(QByteArray, json);
    QFETCH(QString, sdk);
    QFETCH(qint64, open_count);
    QFETCH(QString, proxies);
    write_file(path(), json);
    const Settings settings;
    QCOMPARE(settings.sdk(), sdk);
    QCOMPARE(settings.open_count().value_or(0), open_count);
    QStringList pairs;
    const auto saved_proxies = settings.proxies();
    for (auto it = saved_proxies.begin(); it != saved_proxies.end(); ++it) pairs << it.key() + "=" + it.value();
    QCOMPARE(pairs.join(' '), proxies);
}

void TestSettingsFile::wrong_values_are_told_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("read");  // what the key reads as
    QTest::addColumn<QString>("told");  // after "KEY in the settings file PATH must be "; empty: nothing
    const QString margin = "memory_margin_mb|a whole number of megabytes from 0 to 65536, not %1; 1024 is used.";
    QTest::newRow("margin not set") << QByteArray("{}") << "1024"
                                    << "";
    QTest::newRow("margin 0") << QByteArray(R"({"memory_margin_mb": 0})") << "0"
                              << "";
    QTest::newRow("margin 65536") << QByteArray(R"({"memory_margin_mb": 65536})") << "65536"
                                  << "";
    QTest::newRow("margin as text") << QByteArray(R"({"memory_margin_mb": "512"})") << "1024" << margin.arg("\"512\"");
    QTest::newRow("margin -1") << QByteArray(R"({"memory_margin_mb": -1})") << "1024" << margin.arg("-1");
    QTest::newRow("margin 2.5") << QByteArray(R"({"memory_margin_mb": 2.5})") << "1024" << margin.arg("2.5");
    QTest::newRow("margin 1e30") << QByteArray(R"({"memory_margin_mb": 1e30})") << "1024" << margin.arg("1e+30");
    QTest::newRow("margin 2^63-1") << QByteArray(R"({"memory_margin_mb": 9223372036854775807})") << "1024"
                                   << margin.arg("9223372036854775807");
    const QString parallel = "start_parallel|a whole number from 1 to 16, not %1; 4 is used.";
    QTest::newRow("parallel not set") << QByteArray("{}") << "4"
                                      << "";
    QTest::newRow("parallel 1") << QByteArray(R"({"start_parallel": 1})") << "1"
                                << "";
    QTest::newRow("parallel 16") << QByteArray(R"({"start_parallel": 16})") << "16"
                                 << "";
    QTest::newRow("parallel 0") << QByteArray(R"({"start_parallel": 0})") << "4" << parallel.arg("0");
    QTest::newRow("parallel 17") << QByteArray(R"({"start_parallel": 17})") << "4" << parallel.arg("17");
    QTest::newRow("parallel as text") << QByteArray(R"({"start_parallel": "4"})") << "4" << parallel.arg("\"4\"");
    QTest::newRow("parallel beyond 64 bits")
        << QByteArray(R"({"start_parallel": 18446744073709551615})") << "4" << parallel.arg("18446744073709551615");
    QTest::newRow("wall 0") << QByteArray(R"({"wall_interval_seconds": 0})") << "3"
                            << "wall_interval_seconds|a whole number of seconds from 1 to 3600, not 0; 3 is used.";
    QTest::newRow("log panel 1e4+1") << QByteArray(R"({"log_panel_height": 10001})") << "none"
                                     << "log_panel_height|a whole number of pixels from 1 to 10000, not 10001; the panel's "
                                        "own height is used.";
    const QString target =
        "proxy_check_target|HOST:PORT as text, with a port from 1 to 65535, not %1; "
        "play.googleapis.com:443 is used.";
    QTest::newRow("target port 0") << QByteArray(R"({"proxy_check_target": "h:0"})") << "play.googleapis.com:443"
                                   << target.arg("\"h:0\"");
    QTest::newRow("target port 99999") << QByteArray(R"({"proxy_check_target": "h:99999"})") << "play.googleapis.com:443"
                                       << target.arg("\"h:99999\"");
    QTest::newRow("target fine") << QByteArray(R"({"proxy_check_target": "h:8080"})") << "h:8080"
                                 << "";
    QTest::newRow("proxies, one breaking the rule")
        << QByteArray(R"({"proxies": {"Lab_01": "h:99999", "Lab_02": "h:2"}})") << "Lab_02=h:2"
        << "The proxy of Lab_01|HOST:PORT or [IPv6]:PORT as text, not \"h:99999\"; it starts without one.";
    QTest::newRow("gpu no emulator knows") << QByteArray(R"({"start_options": {"Lab_01": {"gpu": "fast"}}})") << ""
                                           << "gpu of Lab_01|one of auto, host, swiftshader_indirect, software, not "
                                              "\"fast\"; the emulator's own choice is used.";
    QTest::newRow("sdk as a number") << QByteArray(R"({"sdk": 12})") << ""
                                     << "sdk|a folder's path as text, not 12; no SDK folder is used.";
}

// One rule for every key: a wrong value is told, its key reads as its
// default, and nothing in the file changes because of it.
void TestSettingsFile::wrong_values_are_told() {
    QFETCH(QByteArray, json);
    QFETCH(QString, read);
    QFETCH(QString, told);
    write_file(path(), json);
    const Settings settings;
    // The row's first word names the key it reads.
    const QString key = QString(QTest::currentDataTag()).section(QRegularExpression("[ ,]"), 0, 0);
    QString value;
    if (key == "margin") value = QString::number(settings.memory_margin_mb());
    else if (key == "parallel") value = QString::number(settings.start_parallel());
    else if (key == "wall") value = QString::number(settings.wall_interval_seconds());
    else if (key == "log") value = settings.log_panel_height() ? QString::number(*settings.log_panel_height()) : "none";
    else if (key == "target") value = settings.proxy_check_target();
    else if (key == "gpu") value = settings.start_options("Lab_01").gpu;
    else if (key == "sdk") value = settings.sdk();
    else {
        QStringList pairs;
        const auto proxies = settings.proxies();
        for (auto it = proxies.begin(); it != proxies.end(); ++it) pairs << it.key() + "=" + it.value();
        value = pairs.join(' ');
    }
    QCOMPARE(value, read);
    const QStringList expected = told.isEmpty()
                                     ? QStringList()
                                     : QStringList{told.section('|', 0, 0) + " in the settings file " +
                                                   QDir::toNativeSeparators(path()) + " must be " + told.section('|', 1)};
    QCOMPARE(settings.problems(), expected);
    QCOMPARE(saved(), json);
}

void TestSettingsFile::every_key_tells_a_wrong_value_data() {
    QTest::addColumn<int>("index");  // in wrong_values(); -1: none is tried
    for (const auto& [key, row] : every_key()) {
        const auto& values = wrong_values();
        const auto found = std::find_if(values.begin(), values.end(), [&](const WrongValue& value) { return value.key == key; });
        QTest::newRow(qPrintable(row)) << (found == values.end() ? -1 : int(found - values.begin()));
    }
}

// Each key of the table, and each key of a device's entry, tells the value
// that breaks its rule in its own sentence and reads as its default.
void TestSettingsFile::every_key_tells_a_wrong_value() {
    QFETCH(int, index);
    QVERIFY2(index >= 0, "no value that breaks this key's rule is tried");
    const WrongValue& wrong = wrong_values()[std::size_t(index)];
    write_file(path(), wrong.json);
    const Settings settings;
    QCOMPARE(wrong.read(settings), wrong.read_as);
    QCOMPARE(settings.problems(), QStringList{wrong.told.section('|', 0, 0) + " in the settings file " +
                                              QDir::toNativeSeparators(path()) + " must be " + wrong.told.section('|', 1)});
    QCOMPARE(saved(), wrong.json);
}

void TestSettingsFile::save_keeps_unknown_keys_and_format() {
    write_file(path(), R"({"zeta": [1, 2], "sdk": "old", "alpha": {"b": "x"}, "open_count": 5})");
    Settings settings;
    QCOMPARE(settings.sdk(), QString("old"));
    QCOMPARE(settings.open_count().value_or(0), qint64(5));
    settings.set_sdk(QStringLiteral("/opt/Android SDK é 😀"));
    settings.set_open_count(12);
    QCOMPARE(settings.open_count().value_or(0), qint64(12));  // read back before it is saved
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n"
                                 "  \"zeta\": [\n    1,\n    2\n  ],\n"
                                 "  \"sdk\": \"/opt/Android SDK \\u00e9 \\ud83d\\ude00\",\n"
                                 "  \"alpha\": {\n    \"b\": \"x\"\n  },\n"
                                 "  \"open_count\": 12\n"
                                 "}"));
}

// The window keeps its copy open for hours while veltrane-cli saves.
void TestSettingsFile::save_keeps_what_others_saved_meanwhile() {
    write_file(path(), R"({"sdk": "/opt/sdk", "proxies": {"Lab_01": "h:1"}})");
    Settings window;
    Settings cli;
    cli.set_proxy("Lab_03", "9.9.9.9:99");
    cli.save();
    window.set_open_count(4);
    window.save();
    QCOMPARE(window.proxy("Lab_03"), QString("9.9.9.9:99"));
    QCOMPARE(Settings().proxies(), (QMap<QString, QString>{{"Lab_01", "h:1"}, {"Lab_03", "9.9.9.9:99"}}));
    QCOMPARE(Settings().open_count().value_or(0), qint64(4));
    // A reload shows the others' saves and keeps what this one has not saved yet.
    window.set_proxy("Lab_01", "");
    cli.set_sdk("/elsewhere");
    cli.save();
    window.reload();
    QCOMPARE(window.sdk(), QString("/elsewhere"));
    QCOMPARE(window.proxy("Lab_01"), QString());
}

void TestSettingsFile::save_waits_for_the_lock() {
    write_file(path(), R"({"sdk": "/opt/sdk"})");
    QLockFile other(path() + ".lock");
    QVERIFY(other.lock());
    Settings settings;
    settings.set_open_count(3);
    auto saving = std::async(std::launch::async, [&] { settings.save(); });
    QVERIFY(saving.wait_for(std::chrono::milliseconds(400)) == std::future_status::timeout);
    QCOMPARE(saved(), QByteArray(R"({"sdk": "/opt/sdk"})"));
    other.unlock();
    saving.get();
    QVERIFY(saved().contains("\"open_count\": 3"));
}

void TestSettingsFile::proxies_are_validated_and_cleared() {
    write_file(path(), R"({"theme": "dark", "proxies": 7})");
    Settings settings;
    QCOMPARE(test_support::error_of([&] { settings.set_proxy("Play_01", "user:pw@host:1"); }),
             QString("Proxy must be host:port or [IPv6]:port, without credentials."));
    QCOMPARE(settings.set_proxy("Play_01", " 127.0.0.1:3128 "), QString("127.0.0.1:3128"));
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"theme\": \"dark\",\n  \"proxies\": {\n    \"Play_01\": \"127.0.0.1:3128\"\n  }\n}"));
    QCOMPARE(settings.set_proxy("Play_01", "  "), QString());
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"theme\": \"dark\",\n  \"proxies\": {}\n}"));
}

void TestSettingsFile::failed_save_keeps_the_changes() {
    // A file where the settings folder should be: the folder cannot be made.
    write_file(env_->path("appdata/Veltrane"), "in the way");
    Settings settings;
    settings.set_sdk("/opt/sdk");
    const QString error = test_support::error_of([&] { settings.save(); });
    QVERIFY2(error.startsWith("Could not create the settings folder " + QDir::toNativeSeparators(env_->path("appdata/Veltrane"))),
             qPrintable(error));
    QCOMPARE(settings.sdk(), QString("/opt/sdk"));
    QFile::remove(env_->path("appdata/Veltrane"));
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"sdk\": \"/opt/sdk\"\n}"));
}

void TestSettingsFile::start_options_are_kept_per_device() {
    write_file(path(), R"({"proxies": {"A": "h:1", "B": "h:2"}, "start_options": {"B": {"gpu": "warp", "headless": "yes"}}})");
    Settings settings;
    // Values it cannot use read as the defaults.
    QVERIFY(settings.start_options("B") == StartOptions());
    settings.set_start_options("A", StartOptions{true, "host", false, {}, {}});
    settings.save();
    QVERIFY(Settings().start_options("A") == (StartOptions{true, "host", false, {}, {}}));
    settings.forget("A");
    settings.set_start_options("B", StartOptions());
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"proxies\": {\n    \"B\": \"h:2\"\n  },\n  \"start_options\": {}\n}"));
}

// A place is saved under its own key, read back as it was given, kept apart
// from the start options and forgotten with the device.
void TestSettingsFile::places_are_kept_per_device() {
    write_file(path(), R"({"start_options": {"A": {"headless": true}}})");
    Settings settings;
    Place place;
    place.location = Location{48.137, 11.575, 520};
    place.time_zone = "Europe/Berlin";
    place.speed = "edge";
    place.latency = "gprs";
    settings.set_place("A", place);
    StartOptions options = settings.start_options("A");
    options.headless = false;
    settings.set_start_options("A", options);
    settings.set_place("B", parse_place_line("-33.9,18.4"));
    settings.save();
    const Settings read;
    QVERIFY(read.place("A") == place);
    QVERIFY(read.start_options("A").place == place);
    QCOMPARE(place_text(read.place("B")), QString("-33.9, 18.4"));
    QCOMPARE(read.problems(), QStringList());
    settings.forget("A");
    settings.set_place("B", Place());
    settings.save();
    QCOMPARE(saved(), QByteArray("{\n  \"start_options\": {},\n  \"places\": {}\n}"));
}

void TestSettingsFile::text_with_a_byte_order_mark_is_read_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString json = QStringLiteral(R"({"sdk": "C:\\Android é", "open_count": 4})");
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    for (const QChar character : json) {
        little += char(character.unicode() & 0xff);
        little += char(character.unicode() >> 8);
        big += char(character.unicode() >> 8);
        big += char(character.unicode() & 0xff);
    }
    QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + json.toUtf8();
    QTest::newRow("UTF-16, little end first (PowerShell 5)") << little;
    QTest::newRow("UTF-16, big end first") << big;
}

void TestSettingsFile::text_with_a_byte_order_mark_is_read() {
    QFETCH(QByteArray, bytes);
    write_file(path(), bytes);
    Settings settings;
    QCOMPARE(settings.sdk(), QStringLiteral("C:\\Android é"));
    QCOMPARE(settings.open_count().value_or(0), qint64(4));
    settings.set_proxy("A", "h:1");
    settings.save();
    QVERIFY(saved().startsWith("{\n  \"sdk\": \"C:\\\\Android \\u00e9\",\n  \"open_count\": 4,"));
    QCOMPARE(QDir(env_->path("appdata/Veltrane")).entryList({"settings.json.unreadable-*"}), QStringList());
}

void TestSettingsFile::an_earlier_kept_file_is_never_overwritten() {
    // Earlier files kept aside, for this second and the next one.
    for (int second : {0, 1})
        write_file(path() + ".unreadable-" + QDateTime::currentDateTime().addSecs(second).toString("yyyyMMdd-HHmmss"), "earlier");
    write_file(path(), "{broken");
    Settings settings;
    settings.set_sdk("/opt/sdk");
    settings.save();
    const QStringList kept = QDir(env_->path("appdata/Veltrane")).entryList({"settings.json.unreadable-*"});
    QCOMPARE(kept.size(), 3);
    int earlier = 0;
    for (const QString& name : kept) {
        QFile file(env_->path("appdata/Veltrane/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        earlier += file.readAll() == "earlier" ? 1 : 0;
    }
    QCOMPARE(earlier, 2);
}

void TestSettingsFile::only_leftovers_of_interrupted_saves_go() {
    write_file(path(), R"({"sdk": "/opt/sdk"})");
    const QString leftover = write_file(path() + ".veltrane-saving", R"({"sdk": "/opt/s)");
    // Files of the user's own beside it, of any age, with names like a temporary file's.
    QStringList users_own;
    for (const char* suffix : {".backup", ".old123", ".Ab12Cd", ".unreadable-20261201-101500"})
        users_own << write_file(path() + suffix, "{}");
    for (const QString& file_path : users_own + QStringList{leftover}) {
        QFile file(file_path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    Settings settings;
    settings.set_open_count(3);
    settings.save();
    QVERIFY(!QFile::exists(leftover));
    for (const QString& file_path : users_own) QVERIFY2(QFile::exists(file_path), qPrintable(file_path));
    QCOMPARE(Settings().open_count().value_or(0), qint64(3));
}

void TestSettingsFile::a_file_that_cannot_be_read_is_never_saved_over_data() {
    QTest::addColumn<bool>("as_folder");
    QTest::newRow("a folder in its place") << true;
#ifndef Q_OS_WIN
    QTest::newRow("no permission to read it") << false;
#endif
}

// Only a missing file is a first run: one that is there but cannot be read
// is told, and no save replaces it with a file that lacks its values.
void TestSettingsFile::a_file_that_cannot_be_read_is_never_saved_over() {
    QFETCH(bool, as_folder);
    const QByteArray contents = R"({"sdk": "/opt/sdk", "proxies": {"A": "h:1"}})";
    const QString folder = env_->path("appdata/Veltrane");
    if (as_folder) QDir().mkpath(path());
    else write_file(path(), contents);
#ifndef Q_OS_WIN
    // The superuser reads any file: it gives up that right for the test.
    const bool superuser = ::geteuid() == 0;
    if (!as_folder) {
        QVERIFY(QFile::setPermissions(path(), QFileDevice::WriteOwner));
        if (superuser) {
            for (const QString& step : {env_->path(), env_->path("appdata"), folder})
                QVERIFY(QFile::setPermissions(step, QFileDevice::Permissions(0x7777)));
            QCOMPARE(::seteuid(65534), 0);
        }
    }
#endif
    QString read_error, save_error;
    {
        Settings settings;
        read_error = settings.read_error();
        settings.set_proxy("B", "h:2");
        try {
            settings.save();
        } catch (const VeltraneError& error) {
            save_error = error.message();
        }
    }
#ifndef Q_OS_WIN
    if (superuser && !as_folder) QCOMPARE(::seteuid(0), 0);
#endif
    const QString expected = QStringLiteral("The settings file %1 could not be read: ").arg(QDir::toNativeSeparators(path()));
    QVERIFY2(read_error.startsWith(expected) && read_error.endsWith('.'), qPrintable(read_error));
    QCOMPARE(save_error, read_error);
    if (as_folder) QVERIFY(QFileInfo(path()).isDir());
    else QCOMPARE(saved(), contents);
}

// A user profile such as C:\\Users\\José: a path handed on in the ANSI code
// page would miss the file, its lock or the draft beside it.
void TestSettingsFile::a_profile_named_outside_ascii() {
    const QString profile = env_->path(QStringLiteral("José Müller Юлия 田中"));
    test_support::set_environment("APPDATA", profile + "/AppData/Roaming");
    const QString sdk = QDir::toNativeSeparators(profile + "/AppData/Local/Android SDK é");
    Settings first;
    QCOMPARE(first.path(), profile + "/AppData/Roaming/Veltrane/settings.json");
    first.set_sdk(sdk);
    first.set_proxy("Lab_01", "h:1");
    first.save();
    Settings second;
    QCOMPARE(second.read_error(), QString());
    QCOMPARE(second.sdk(), sdk);
    second.set_proxy("Lab_02", "h:2");
    second.save();
    QCOMPARE(Settings().proxies(), (QMap<QString, QString>{{"Lab_01", "h:1"}, {"Lab_02", "h:2"}}));
    QCOMPARE(QDir(profile + "/AppData/Roaming/Veltrane").entryList(QDir::Files), QStringList{"settings.json"});
}

// Whatever permissions the file had, the file saved is readable and
// writable by this user alone, as the program's next read needs.
void TestSettingsFile::a_saved_file_is_this_users_alone() {
#ifdef Q_OS_WIN
    QSKIP("Windows files take the permissions of the user's own folder.");
#else
    write_file(path(), R"({"sdk": "old"})");
    for (const QFile::Permissions permissions :
         {QFile::Permissions(QFile::WriteOwner), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther}) {
        QVERIFY(QFile::setPermissions(path(), permissions));
        Settings settings;
        settings.set_open_count(3);
        settings.save();
        QCOMPARE(QFile::permissions(path()) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    }
#endif
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
