// The settings file as the window reads and writes it.
#include "test_support.h"
#include "veltrane_window.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using test_support::write_file;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unusable_files_read_as_empty_data();
    void unusable_files_read_as_empty();
    void save_keeps_unknown_keys_and_format();
    void open_count_shown_data();
    void open_count_shown();
    void open_count_not_positive_is_not_saved();
    void failed_save_warns_and_keeps_settings();

private:
    QString settings_file() const { return env_->path("appdata/Veltrane/settings.json"); }
    QByteArray saved() const {
        QFile file(settings_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestSettings::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestSettings::cleanup() { env_.reset(); }

void TestSettings::unusable_files_read_as_empty_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("as_folder");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("unreadable") << QByteArray() << true;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"sdk\": \"\xff\xfe\"}") << false;
    QTest::newRow("invalid JSON") << QByteArray("{\"sdk\": ") << false;
    QTest::newRow("JSON array") << QByteArray("[1, 2]") << false;
}

void TestSettings::unusable_files_read_as_empty() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, as_folder);
    if (as_folder) QDir().mkpath(settings_file());
    else if (!contents.isEmpty()) write_file(settings_file(), contents);
    Veltrane window(true);
    QVERIFY(window.settings.is_object());
    QVERIFY(window.settings.empty());
    if (as_folder) return;
    // The next save replaces whatever was there with a valid object.
    window._save_settings();
    QCOMPARE(saved(), QByteArray("{\n  \"sdk\": \"\",\n  \"open_count\": 2\n}"));
}

void TestSettings::save_keeps_unknown_keys_and_format() {
    write_file(settings_file(), R"({"zeta": [1, 2], "sdk": "old", "alpha": {"b": "x"}, "open_count": 5})");
    Veltrane window(true);
    QCOMPARE(window.sdk_field->text(), QString("old"));
    QCOMPARE(window.open_count_field->text(), QString("5"));
    window.sdk_field->setText(QStringLiteral("  /opt/Android SDK é 😀 "));
    window.open_count_field->setText("12");
    window._save_settings();
    QCOMPARE(saved(), QByteArray("{\n"
                                 "  \"zeta\": [\n    1,\n    2\n  ],\n"
                                 "  \"sdk\": \"/opt/Android SDK \\u00e9 \\ud83d\\ude00\",\n"
                                 "  \"alpha\": {\n    \"b\": \"x\"\n  },\n"
                                 "  \"open_count\": 12\n"
                                 "}"));
}

void TestSettings::open_count_shown_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("positive") << QByteArray("7") << "7";
    QTest::newRow("zero") << QByteArray("0") << "2";
    QTest::newRow("negative") << QByteArray("-4") << "2";
    QTest::newRow("fraction") << QByteArray("3.5") << "2";
    QTest::newRow("whole fraction") << QByteArray("3.0") << "2";
    QTest::newRow("boolean") << QByteArray("true") << "2";
    QTest::newRow("string") << QByteArray("\"5\"") << "2";
}

void TestSettings::open_count_shown() {
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    write_file(settings_file(), "{\"open_count\": " + value + ", \"sdk\": 12}");
    Veltrane window(true);
    QCOMPARE(window.open_count_field->text(), shown);
    QCOMPARE(window.sdk_field->text(), QString());  // a non-string "sdk" is ignored
}

void TestSettings::open_count_not_positive_is_not_saved() {
    write_file(settings_file(), R"({"open_count": 9})");
    Veltrane window(true);
    for (const char* text : {"0", "many", ""}) {
        window.open_count_field->setText(text);
        window._save_settings();
        QVERIFY2(saved().contains("\"open_count\": 9"), text);
    }
}

void TestSettings::failed_save_warns_and_keeps_settings() {
    // A file where the settings folder should be: the folder cannot be made.
    write_file(env_->path("appdata/Veltrane"), "in the way");
    Veltrane window(true);
    test_support::BoxAnswerer answerer;
    window.sdk_field->setText("/opt/sdk");
    window._save_settings();
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen()[0].title, QString("Veltrane"));
    QVERIFY2(answerer.seen()[0].text.contains(env_->path("appdata/Veltrane")), qPrintable(answerer.seen()[0].text));
    QCOMPARE(window.settings.value("sdk", ""), std::string("/opt/sdk"));
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
