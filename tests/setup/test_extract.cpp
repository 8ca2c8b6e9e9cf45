// Unpacking archives, hostile ones included.
#include "extract.h"
#include "test_support.h"
#include "zip_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace veltrane;
using test_support::error_of;
using test_support::ZipEntry;

class TestExtract : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unpacks_files_and_folders();
    void unpacks_in_a_folder_named_beyond_ascii();
    void refuses_hostile_entries_data();
    void refuses_hostile_entries();
    void destination_that_cannot_be_made();
    void archives_beyond_their_limits_data();
    void archives_beyond_their_limits();

private:
    std::unique_ptr<test_support::IsolatedEnvironment> env_;
};

void TestExtract::init() { env_ = std::make_unique<test_support::IsolatedEnvironment>(); }
void TestExtract::cleanup() { env_.reset(); }

void TestExtract::unpacks_files_and_folders() {
    const QString archive = env_->path("good.zip");
    test_support::write_zip(archive, {{"jdk-21/", {}, 040755},
                                      {"jdk-21/bin/java", "#!/bin/sh\n", 0100755},
                                      {"jdk-21/release", "JAVA_VERSION=\"21\"\n"},
                                      {"jdk-21/lib/..data", "dots in a name are fine"}});
    const QString out = env_->path("out");
    test_support::write_file(out + "/jdk-21/release", "older contents that are longer");
    extract_zip(archive, out);
    QFile release(out + "/jdk-21/release");
    QVERIFY(release.open(QIODevice::ReadOnly));
    QCOMPARE(release.readAll(), QByteArray("JAVA_VERSION=\"21\"\n"));
#ifndef Q_OS_WIN
    // Windows runs a file by its extension, not by a permission bit.
    QVERIFY(QFileInfo(out + "/jdk-21/bin/java").isExecutable());
#endif
    QVERIFY(QFileInfo(out + "/jdk-21/lib/..data").isFile());
}

// A user profile such as C:\\Users\\José: the archive and the destination
// lie under it.
void TestExtract::unpacks_in_a_folder_named_beyond_ascii() {
    const QString folder = env_->path(QStringLiteral("José Müller Юлия 田中"));
    const QString archive = folder + "/downloads/cmdline-tools é.zip";
    QVERIFY(QDir().mkpath(folder + "/downloads"));
    test_support::write_zip(archive, {{"cmdline-tools/bin/sdkmanager", "#!/bin/sh\n", 0100755}});
    extract_zip(archive, folder + "/sdk");
    QVERIFY(QFileInfo(folder + "/sdk/cmdline-tools/bin/sdkmanager").isFile());
}

void TestExtract::refuses_hostile_entries_data() {
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("message");
    const QString unsafe = "Downloaded archive contains an unsafe path.";
    const QString link = "Downloaded archive contains a symbolic link.";
    QTest::newRow("../evil.txt") << QList<ZipEntry>{{"ok.txt", "fine"}, {"../evil.txt", "x"}} << unsafe;
    QTest::newRow("..\\evil.txt") << QList<ZipEntry>{{"..\\evil.txt", "x"}} << unsafe;
    QTest::newRow("/abs") << QList<ZipEntry>{{"/abs", "x"}} << unsafe;
    QTest::newRow("C:\\x") << QList<ZipEntry>{{"C:\\x", "x"}} << unsafe;
    QTest::newRow("\\\\server\\share\\x") << QList<ZipEntry>{{"\\\\server\\share\\x", "x"}} << unsafe;
    QTest::newRow("a/../../x") << QList<ZipEntry>{{"a/../../x", "x"}} << unsafe;
    QTest::newRow("symlink, harmless name") << QList<ZipEntry>{{"jdk/bin/java", "/bin/sh", 0120777}} << link;
    QTest::newRow("symlink, then a file through it")
        << QList<ZipEntry>{{"escape", "..", 0120777}, {"escape/evil.txt", "x"}} << link;
}

void TestExtract::refuses_hostile_entries() {
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, message);
    const QString archive = env_->path("hostile.zip");
    test_support::write_zip(archive, entries);
    const QString out = env_->path("box/out");
    QCOMPARE(error_of([&] { extract_zip(archive, out); }), message);
    // Nothing landed outside, nothing was written for the refused entry.
    QVERIFY(!QFile::exists(env_->path("box/evil.txt")));
    QVERIFY(!QFile::exists(env_->path("evil.txt")));
    QVERIFY(!QFile::exists(env_->path("box/x")));
    QVERIFY(!QFileInfo(out + "/escape").isSymLink());
    QVERIFY(!QFileInfo::exists(out + "/jdk/bin/java"));
}

// Without its destination there is nothing to hold the entries inside.
void TestExtract::destination_that_cannot_be_made() {
    const QString archive = env_->path("good.zip");
    const QString probe = QFileInfo(env_->path()).fileName() + ".txt";
    test_support::write_zip(archive, {{probe, "x"}});
    const QString blocker = test_support::write_file(env_->path("blocker"));
    const QString message = error_of([&] { extract_zip(archive, blocker + "/out"); });
    QVERIFY2(message.startsWith("Could not create the folder " + QDir::toNativeSeparators(blocker + "/out") + ": "),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(QDir::rootPath() + probe));
}

void TestExtract::archives_beyond_their_limits_data() {
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("message");
    const QByteArray zeros(3 << 20, '\0');
    QTest::newRow("unpacks to more than allowed")
        << QList<ZipEntry>{{"a.bin", zeros}, {"b.bin", zeros}} << qint64(5 << 20) << qint64(100)
        << "The downloaded archive unpacks to more than 5 MB, more than it may hold, so "
           "it was not unpacked further.";
    QTest::newRow("too many entries") << QList<ZipEntry>{{"a", "1"}, {"b", "2"}, {"c", "3"}} << qint64(5 << 20) << qint64(2)
                                      << "The downloaded archive has 3 entries, more than the 2 it may have, so it was not "
                                         "unpacked.";
    QTest::newRow("a name twice") << QList<ZipEntry>{{"bin/java", "good"}, {"bin/./java", "evil"}} << qint64(5 << 20)
                                  << qint64(100) << "The downloaded archive holds bin/./java twice.";
    QTest::newRow("within the limits") << QList<ZipEntry>{{"a.bin", zeros}} << qint64(3 << 20) << qint64(1) << "<no error>";
}

void TestExtract::archives_beyond_their_limits() {
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(qint64, bytes);
    QFETCH(qint64, count);
    QFETCH(QString, message);
    const QString archive = env_->path("big.zip");
    test_support::write_zip(archive, entries);
    const QString out = env_->path("out");
    QCOMPARE(error_of([&] { extract_zip(archive, out, UnpackLimits{bytes, count}); }), message);
    // The first of a name stays as it was written.
    if (message.contains("twice")) {
        QFile java(out + "/bin/java");
        QVERIFY(java.open(QIODevice::ReadOnly));
        QCOMPARE(java.readAll(), QByteArray("good"));
    }
}

QTEST_GUILESS_MAIN(TestExtract)
#include "test_extract.moc"
