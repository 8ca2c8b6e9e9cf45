// Windows command lines, checked on every host: what cmd.exe and the C
// runtime would make of hostile arguments.
#include "process.h"

#include <QTest>

using veltrane::platform::batch_command_line;
using veltrane::platform::UnsafeArgument;
using veltrane::platform::windows_command_line;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void batch_arguments_are_literal_data();
    void batch_arguments_are_literal();
    void batch_refuses_what_cannot_be_quoted_data();
    void batch_refuses_what_cannot_be_quoted();
    void runtime_quoting_data();
    void runtime_quoting();
};

static const std::string kScript = R"(C:\Users\me\AppData\Local\Veltrane\AndroidSdk\cmdline-tools\latest\bin\avdmanager.bat)";

void TestCommandLine::batch_arguments_are_literal_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "list" << "list";
    QTest::newRow("option") << "-n" << "-n";
    QTest::newRow("profile with space") << "Galaxy Nexus" << R"("Galaxy Nexus")";
    QTest::newRow("empty") << "" << R"("")";
    QTest::newRow("quote") << R"(a"b)" << R"("a""b")";
    QTest::newRow("backslash before quote") << R"(a\"b)" << R"("a\\""b")";
    QTest::newRow("variable") << "%PATH%" << R"("%%cd:~,%PATH%%cd:~,%")";
    QTest::newRow("ampersand") << "&calc" << R"("&calc")";
    QTest::newRow("caret") << "^" << R"("^")";
    QTest::newRow("pipe and redirections") << "a|b<c>d" << R"("a|b<c>d")";
    QTest::newRow("bang") << "!x!" << R"("!x!")";
    QTest::newRow("trailing backslash") << R"(C:\dir\)" << R"("C:\dir\\")";
    QTest::newRow("trailing backslashes") << R"(C:\dir\\)" << R"("C:\dir\\\\")";
    QTest::newRow("inner backslashes stay") << R"(C:\a b\c)" << R"("C:\a b\c")";
    QTest::newRow("image id") << "system-images;android-35;google_apis_playstore;x86_64"
                              << R"("system-images;android-35;google_apis_playstore;x86_64")";
    QTest::newRow("sdk root option") << R"(--sdk_root=C:\Program Files\sdk)" << R"("--sdk_root=C:\Program Files\sdk")";
}

void TestCommandLine::batch_arguments_are_literal() {
    QFETCH(QString, argument);
    QFETCH(QString, written);
    const std::string line = batch_command_line(kScript, {argument.toStdString()});
    QCOMPARE(QString::fromStdString(line),
             QStringLiteral("cmd.exe /e:ON /v:OFF /d /c \"\"%1\" %2\"").arg(QString::fromStdString(kScript), written));
}

void TestCommandLine::batch_refuses_what_cannot_be_quoted_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("argument");
    QTest::newRow("line feed") << QString::fromStdString(kScript) << "no\nyes";
    QTest::newRow("carriage return") << QString::fromStdString(kScript) << "a\rb";
    QTest::newRow("quote in script") << R"(C:\a"b\x.bat)" << "list";
    QTest::newRow("script ends in backslash") << R"(C:\a\)" << "list";
}

void TestCommandLine::batch_refuses_what_cannot_be_quoted() {
    QFETCH(QString, script);
    QFETCH(QString, argument);
    QVERIFY_THROWS_EXCEPTION(UnsafeArgument, batch_command_line(script.toStdString(), {argument.toStdString()}));
}

void TestCommandLine::runtime_quoting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "devices" << "devices";
    QTest::newRow("space") << "cat /sys/class/net/wlan0/address" << R"("cat /sys/class/net/wlan0/address")";
    QTest::newRow("empty") << "" << R"("")";
    QTest::newRow("quote") << R"(a"b)" << R"("a\"b")";
    QTest::newRow("backslashes before quote") << R"(a\\"b)" << R"("a\\\\\"b")";
    QTest::newRow("trailing backslash in quotes") << R"(C:\a b\)" << R"("C:\a b\\")";
    QTest::newRow("backslashes alone stay") << R"(C:\a\b)" << R"(C:\a\b)";
    QTest::newRow("percent is literal for programs") << "%PATH%" << "%PATH%";
}

void TestCommandLine::runtime_quoting() {
    QFETCH(QString, argument);
    QFETCH(QString, written);
    const std::string line = windows_command_line(R"(C:\Program Files\sdk\adb.exe)", {argument.toStdString()});
    QCOMPARE(QString::fromStdString(line), QStringLiteral("\"C:\\Program Files\\sdk\\adb.exe\" ") + written);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
