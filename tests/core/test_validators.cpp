// The rules for typed AVD names, proxies and package IDs.
#include "validators.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;

class TestValidators : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void proxies_data();
    void proxies();
    void package_ids_data();
    void package_ids();
};

void TestValidators::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one letter") << "a" << true;
    QTest::newRow("40 characters") << "A" + QString(39, 'b') << true;
    QTest::newRow("letters, digits, _ . -") << "Pixel_7.API-35" << true;
    QTest::newRow("41 characters") << "A" + QString(40, 'b') << false;
    QTest::newRow("38-character prefix, numbered") << QString(38, 'P') + "_01" << false;
    QTest::newRow("starts with a digit") << "7pixel" << false;
    QTest::newRow("starts with _") << "_pixel" << false;
    QTest::newRow("space") << "Pixel 7" << false;
    QTest::newRow("not trimmed here") << " Pixel" << false;
    QTest::newRow("final line feed") << "Pixel\n" << false;
    QTest::newRow("path") << "a/../b" << false;
    QTest::newRow("empty") << "" << false;
}

void TestValidators::names() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    try {
        QCOMPARE(validate_name(name), name);
        QVERIFY(accepted);
    } catch (const VeltraneError& error) {
        QVERIFY(!accepted);
        QCOMPARE(error.message(),
                 QString("AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    }
}

void TestValidators::proxies_data() {
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("stored");  // "!" when refused
    QTest::newRow("host and port") << "proxy.lan:3128"
                                   << "proxy.lan:3128";
    QTest::newRow("blanks trimmed") << "  10.0.0.1:8080 "
                                    << "10.0.0.1:8080";
    QTest::newRow("blank clears") << "   "
                                  << "";
    QTest::newRow("bracketed IPv6") << "[::1]:8080"
                                    << "[::1]:8080";
    QTest::newRow("leading zero port, stored as typed") << "host:08080"
                                                        << "host:08080";
    QTest::newRow("highest port") << "host:65535"
                                  << "host:65535";
    QTest::newRow("credentials") << "user:secret@host:8080"
                                 << "!";
    QTest::newRow("no port") << "host"
                             << "!";
    QTest::newRow("port 0") << "host:0"
                            << "!";
    QTest::newRow("port 65536") << "host:65536"
                                << "!";
    QTest::newRow("bare IPv6") << "::1:8080"
                               << "!";
    QTest::newRow("scheme") << "http://host:8080"
                            << "!";
}

void TestValidators::proxies() {
    QFETCH(QString, proxy);
    QFETCH(QString, stored);
    try {
        QCOMPARE(validate_proxy(proxy), stored);
    } catch (const VeltraneError& error) {
        QCOMPARE(stored, QString("!"));
        QCOMPARE(error.message(), QString("Proxy must be host:port or [IPv6]:port, without credentials."));
    }
}

void TestValidators::package_ids_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ordinary") << "com.example.app" << true;
    QTest::newRow("underscores and digits") << "org._private.app2" << true;
    QTest::newRow("one segment") << "example" << false;
    QTest::newRow("segment starts with a digit") << "com.1example" << false;
    QTest::newRow("hyphen") << "com.example-app" << false;
    QTest::newRow("empty segment") << "com..app" << false;
    QTest::newRow("shell text") << "com.app;reboot" << false;
    QTest::newRow("final line feed") << "com.example.app\n" << false;
}

void TestValidators::package_ids() {
    QFETCH(QString, package);
    QFETCH(bool, valid);
    QCOMPARE(kPackageName.match(package).hasMatch(), valid);
}

QTEST_APPLESS_MAIN(TestValidators)
#include "test_validators.moc"
