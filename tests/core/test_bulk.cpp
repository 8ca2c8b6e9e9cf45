// One command on many devices: failures recorded, the rest going on, and a
// stop asked between two devices.
#include "bulk.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;

class TestBulk : public QObject {
    Q_OBJECT
private slots:
    void bulk_goes_on_after_failures_and_stops_when_asked();
};

void TestBulk::bulk_goes_on_after_failures_and_stops_when_asked() {
    QStringList before, acted;
    BulkProgress progress;
    progress.before = [&](int number, int count, const QString& name) {
        before << QStringLiteral("%1/%2 %3").arg(number).arg(count).arg(name);
    };
    const auto action = [&](const QString& name) {
        if (name == "B") throw VeltraneError("B is not running.");
        acted << name;
    };
    const QList<DeviceResult> all = for_each_device({"A", "B", "C"}, action, progress);
    QCOMPARE(acted, QStringList({"A", "C"}));
    QCOMPARE(before, QStringList({"1/3 A", "2/3 B", "3/3 C"}));
    QCOMPARE(bulk_summary("Stopped", all, 3), QString("Stopped 2 of 3."));
    QCOMPARE(failure_lines(all), QStringList{"B: B is not running."});

    // A stop asked during the first device ends the job after it.
    acted.clear();
    bool stop = false;
    progress.before = [&](int, int, const QString&) { stop = true; };
    progress.stop_requested = [&] { return stop; };
    const QList<DeviceResult> stopped = for_each_device({"A", "C", "D"}, action, progress);
    QCOMPARE(acted, QStringList{"A"});
    QCOMPARE(bulk_summary("Stopped", stopped, 3), QString("Stopped 1 of 3. Stopped as asked after 1 device(s)."));
}

QTEST_GUILESS_MAIN(TestBulk)
#include "test_bulk.moc"
