// What new devices get unless the user says otherwise: image, profile, names.
#include "new_devices.h"

#include <QTest>

using namespace veltrane;

class TestNewDevices : public QObject {
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void next_free_name_skips_taken_ones();
    void continued_names_follow_the_highest();
};

void TestNewDevices::defaults_data() {
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QString>("profile");
    QTest::newRow("first pixel profile") << QStringList{"automotive_1024p_landscape", "Galaxy Nexus", "pixel_2", "pixel_7"}
                                         << "pixel_2";
    QTest::newRow("no pixel profile") << QStringList{"Galaxy Nexus", "Nexus 5"} << "Galaxy Nexus";
    QTest::newRow("none") << QStringList{} << "";
}

void TestNewDevices::defaults() {
    QFETCH(QStringList, profiles);
    QFETCH(QString, profile);
    QCOMPARE(default_profile(profiles), profile);
    QCOMPARE(default_image({"system-images;android-35;google_apis_playstore;x86_64",
                            "system-images;android-34;google_apis_playstore;x86_64"}),
             QString("system-images;android-35;google_apis_playstore;x86_64"));
    QCOMPARE(default_image({}), QString());
}

void TestNewDevices::next_free_name_skips_taken_ones() {
    const QStringList taken{"Veltrane_01", "Veltrane_02", "Veltrane_04", "Veltrane_99"};
    const auto is_taken = [&](const QString& name) { return taken.contains(name); };
    QCOMPARE(next_free_name("Veltrane", is_taken), QString("Veltrane_03"));
    QCOMPARE(next_free_name("Veltrane", is_taken, 4), QString("Veltrane_05"));
    QCOMPARE(next_free_name("Veltrane", is_taken, 99), QString("Veltrane_100"));
}

void TestNewDevices::continued_names_follow_the_highest() {
    const QStringList existing{"Lab_01", "Lab_03", "Lab_x", "Lab_1000", "Other_07", "Labs_09"};
    QCOMPARE(continued_names("Lab", 2, existing), QStringList({"Lab_1001", "Lab_1002"}));
    QCOMPARE(continued_names("Other", 1, existing), QStringList{"Other_08"});
    QCOMPARE(continued_names("New", 2, existing), QStringList({"New_01", "New_02"}));
}

QTEST_GUILESS_MAIN(TestNewDevices)
#include "test_new_devices.moc"
