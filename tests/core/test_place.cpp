// Where a device seems to be: the lines users type, the sentences of what is
// wrong, the text the table shows and the console commands it becomes.
#include "place.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;

// Checks how one typed line becomes a place, and what is told when it cannot. Accepted lines go
// through parse_place_line(), and the resulting place is then turned into the shown text and the
// console commands, so each row covers the whole path. Rejected lines must raise a VeltraneError
// whose message matches word for word and quotes the offending part.
class TestPlace : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void wrong_lines_data();
    void wrong_lines();
};

void TestPlace::lines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("commands");  // location, then network
    // Network commands are expected even when a line names no limits, so applying such a place
    // lifts limits set earlier.
    const QStringList unlimited{"network speed full", "network delay none"};
    // The user types latitude first, but geo fix takes longitude first, so 48.137,11.575 becomes
    // "11.575 48.137". A single network word sets both speed and delay.
    QTest::newRow("all three") << "48.137,11.575 Europe/Berlin edge"
                               << "48.137, 11.575 · Europe/Berlin · edge"
                               << QStringList{"geo fix 11.575 48.137", "network speed edge", "network delay edge"};
    // Parts are recognised by their form and not by position, and extra spaces are ignored. The
    // altitude goes last in the command and is shown with its unit.
    QTest::newRow("an altitude, another order")
        << "  lte/none   -33.9249,18.4241,25  "
        << "-33.9249, 18.4241, 25 m · lte/none"
        << QStringList{"geo fix 18.4241 -33.9249 25", "network speed lte", "network delay none"};
    QTest::newRow("speed and latency apart") << "edge/gprs"
                                             << "edge/gprs" << QStringList{"network speed edge", "network delay gprs"};
    QTest::newRow("a zone alone") << "America/New_York"
                                  << "America/New_York" << unlimited;
    // A slash does not tell a zone from a network: UTC has none, and edge/gprs has one.
    QTest::newRow("a zone without a slash") << "UTC"
                                            << "UTC" << unlimited;
    // Full speed equals no limit, so the place counts as empty and shows no text.
    QTest::newRow("no limits at all") << "full"
                                      << "" << unlimited;
    // The bounds themselves are accepted; the wrong lines below step just past them.
    QTest::newRow("the poles and the date line") << "-90,180"
                                                 << "-90, 180" << (QStringList{"geo fix 180 -90"} + unlimited);
    QTest::newRow("an empty line") << ""
                                   << "" << unlimited;
}

void TestPlace::lines() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(QStringList, commands);
    const Place place = parse_place_line(line);
    QCOMPARE(place_text(place), shown);
    // Without a location the first list adds nothing, which is why the zone rows expect only the
    // two network commands.
    QCOMPARE(location_commands(place) + network_commands(place), commands);
    QCOMPARE(place.empty(), shown.isEmpty());
}

void TestPlace::wrong_lines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("told");
    QTest::newRow("latitude beyond a pole") << "91,11"
                                            << "A latitude is from -90 to 90 degrees, not “91”.";
    QTest::newRow("longitude beyond the date line") << "48,-180.5"
                                                    << "A longitude is from -180 to 180 degrees, not “-180.5”.";
    QTest::newRow("an altitude in space") << "48,11,200000"
                                          << "An altitude is from -1000 to 100000 metres, not “200000”.";
    QTest::newRow("one number")
        << "48.1,"
        << "A location is LATITUDE,LONGITUDE or LATITUDE,LONGITUDE,ALTITUDE in degrees and metres (such as "
           "48.137,11.575), not “48.1,”.";
    QTest::newRow("not a number")
        << "north,11"
        << "A location is LATITUDE,LONGITUDE or LATITUDE,LONGITUDE,ALTITUDE in degrees and metres (such as "
           "48.137,11.575), not “north,11”.";
    QTest::newRow("not a number the console would take") << "nan,11"
                                                         << "A location is LATITUDE,LONGITUDE or "
                                                            "LATITUDE,LONGITUDE,ALTITUDE in degrees and metres "
                                                            "(such as 48.137,11.575), not “nan,11”.";
    // Neither half is a known network name, so the word is judged as a zone; in "5g/none" and
    // "edge/slow" one half is known, and the message names the other half.
    QTest::newRow("a zone nobody knows") << "48,11 Mars/Olympus"
                                         << "A time zone is a name such as Europe/Berlin that this PC knows, not “Mars/Olympus”.";
    QTest::newRow("a speed the emulator lacks")
        << "5g/none"
        << "A network speed is one of gsm, hscsd, gprs, edge, umts, hsdpa, lte, evdo, full, not “5g”.";
    QTest::newRow("a latency the emulator lacks")
        << "edge/slow"
        << "A network latency is one of gsm, hscsd, gprs, edge, umts, hsdpa, lte, evdo, none, not “slow”.";
    QTest::newRow("two locations") << "1,2 3,4"
                                   << "A line has one location, not two: “1,2 3,4”.";
    // UTC is a valid zone by itself, but the zone is already given by Europe/Berlin, so the third
    // word has no place left.
    QTest::newRow("a word too many") << "Europe/Berlin edge UTC"
                                     << "A line is LAT,LON[,ALT] [ZONE] [SPEED/LATENCY]; “UTC” is not one of them.";
    // The escape character is quoted as \e, so the message cannot send the typed sequence on to a
    // terminal.
    QTest::newRow("a control character") << "48,11\x1b[2J"
                                         << "A location is LATITUDE,LONGITUDE or LATITUDE,LONGITUDE,ALTITUDE in degrees "
                                            "and metres (such as 48.137,11.575), not “48,11\\e[2J”.";
}

void TestPlace::wrong_lines() {
    QFETCH(QString, line);
    QFETCH(QString, told);
    try {
        parse_place_line(line);
        // Reached only if parsing raised nothing, so a wrongly accepted line fails its row.
        QFAIL("the line was taken");
    } catch (const VeltraneError& error) {
        QCOMPARE(error.message(), told);
    }
}

QTEST_GUILESS_MAIN(TestPlace)
#include "test_place.moc"
