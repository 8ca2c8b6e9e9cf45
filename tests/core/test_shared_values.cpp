// Values that should tell devices apart, found held by more than one.
#include "shared_values.h"

#include <QTest>

using namespace veltrane;

class TestSharedValues : public QObject {
    Q_OBJECT
private slots:
    void shared_values_name_every_holder();
};

void TestSharedValues::shared_values_name_every_holder() {
    const auto shared =
        shared_values({{"A", "10.0.2.16"}, {"B", "10.0.2.17"}, {"C", "10.0.2.16"}, {"D", ""}, {"E", ""}, {"F", "10.0.2.16"}});
    QCOMPARE(shared, (QMap<QString, QStringList>{{"10.0.2.16", {"A", "C", "F"}}}));
    QVERIFY(shared_values({{"A", "x"}, {"B", "y"}}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSharedValues)
#include "test_shared_values.moc"
