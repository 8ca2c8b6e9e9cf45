// The parsers of tool output and AVD files, on text as the real tools print
// it: CR LF line ends, log lines before the answer, daemon notices, device
// states, folded "ip -o" records. A new tool version's quirk is one more row.
#include "adb_listing.h"
#include "framed_shell.h"
#include "image_names.h"
#include "parsers.h"

#include <QRegularExpression>

#include <QTest>

using namespace veltrane;

namespace {

// Stands for an empty optional in the expected columns, so that a row can tell "no answer" from an
// empty answer: a listing with loopback alone gives "", one with a malformed address gives this.
const QString kNone = QStringLiteral("<none>");

// Folds an optional into plain text, so one QCOMPARE checks both whether there is a value and what
// it is.
QString or_none(const std::optional<QString>& value) { return value.value_or(kNone); }

// Expects bare LF line ends: text that already has CR LF would come out as CR CR LF. The parameter
// is a copy because replace() changes the string in place.
QString crlf(QString text) { return text.replace("\n", "\r\n"); }

}  // namespace

// Qt Test runs the private slots as test functions. A slot named with the suffix _data runs first
// and fills a table; the slot without the suffix then runs once per row and reads the columns with
// QFETCH. The link is by name alone: the suffix, the column names and the column types have to
// agree. framed_command has no table and runs once. The parsers are pure text functions here, so
// no device or tool is needed.
class TestParsers : public QObject {
    Q_OBJECT
private slots:
    void daemon_notices_data();
    void daemon_notices();
    void listed_emulators_data();
    void listed_emulators();
    void ipv4_data();
    void ipv4();
    void private_addresses_data();
    void private_addresses();
    void guest_mac_data();
    void guest_mac();
    void framed_command();
    void framed_parts_data();
    void framed_parts();
    void listed_avd_names_data();
    void listed_avd_names();
    void device_profiles_data();
    void device_profiles();
    void device_profile_details_data();
    void device_profile_details();
    void image_display_name_data();
    void image_display_name();
    void ini_avd_path_data();
    void ini_avd_path();
    void avd_config_data();
    void avd_config();
    void package_state_data();
    void package_state();
    void acceleration_data();
    void acceleration();
    void progress_percent_data();
    void progress_percent();
};

void TestParsers::daemon_notices_data() {
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("kept");
    // Both notices carry their line end. The parser has to take out whole lines, line end
    // included, for the first row to give an empty text.
    const QString notices = "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n";
    QTest::newRow("notices only") << notices << "";
    QTest::newRow("notices before an error") << notices + "adb: device 'emulator-5556' not found\n"
                                             << "adb: device 'emulator-5556' not found\n";
    // The kept line still ends in CR LF: notices are removed, but the line ends of the rest are
    // not rewritten.
    QTest::newRow("CR LF") << crlf(notices + "error: no devices/emulators found\n") << "error: no devices/emulators found\r\n";
    QTest::newRow("no notices") << "adb: device offline\n"
                                << "adb: device offline\n";
    // A notice counts at the start of a line. Here "* daemon" follows "error: ", so the line is
    // real error text and stays.
    QTest::newRow("a notice inside a line is kept") << "error: * daemon \n"
                                                    << "error: * daemon \n";
}

void TestParsers::daemon_notices() {
    QFETCH(QString, errors);
    QFETCH(QString, kept);
    QCOMPARE(without_daemon_notices(errors), kept);
}

// The last row sets the limits of a serial: 5554 and 5682 are taken, while 5552, 5684 and 99999
// are out of range, 5555 is odd, 05554 has a leading zero and 5554x has a tail. It also lists
// emulator-5682 twice, first online and then offline: the first record wins and the serial appears
// once, in listing order.
void TestParsers::listed_emulators_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("listed");  // "SERIAL online" or "SERIAL offline"
    QTest::newRow("none") << "List of devices attached\n\n" << QStringList{};
    QTest::newRow("empty output") << "" << QStringList{};
    QTest::newRow("online and offline, CR LF")
        << crlf("List of devices attached\nemulator-5554\tdevice\nemulator-5556\toffline\n\n")
        << QStringList{"emulator-5554 online", "emulator-5556 offline"};
    QTest::newRow("daemon notices first, as older adb prints them")
        << "* daemon not running; starting now at tcp:5037\n* daemon started successfully\nList of devices attached\n"
           "emulator-5554\tdevice\n\n"
        << QStringList{"emulator-5554 online"};
    // Emulators in other states are left out altogether, not reported as offline. The "no
    // permissions" record also has "device" inside its link, so looking for that word anywhere in
    // the line would wrongly make emulator-5560 online.
    QTest::newRow("states that are neither online nor offline")
        << "List of devices attached\nemulator-5554\tunauthorized\nemulator-5556\tauthorizing\nemulator-5558\trecovery\n"
           "emulator-5560\tno permissions (user in plugdev group; are your udev rules wrong?); see "
           "[http://developer.android.com/tools/device.html]\nemulator-5562\tdevice\n\n"
        << QStringList{"emulator-5562 online"};
    // Two of these are in the state "device" and still do not count, because their serials do not
    // have the emulator form.
    QTest::newRow("physical and network devices")
        << "List of devices attached\nR58M123ABC\tdevice\n192.168.1.5:5555\tdevice\nemulator-5554\toffline\n\n"
        << QStringList{"emulator-5554 offline"};
    // The long form pads with blanks instead of a tab and adds fields after the state, one of them
    // "device:emu64xa". The state is the second word, whatever follows it.
    QTest::newRow("long form") << "List of devices attached\nemulator-5554          device product:sdk_gphone64_x86_64 "
                                  "model:sdk_gphone64_x86_64 device:emu64xa transport_id:1\n\n"
                               << QStringList{"emulator-5554 online"};
    // A hostile server's serials are not asked about: no emulator has them.
    QTest::newRow("serials no emulator can have")
        << "emulator-5552\tdevice\nemulator-5555\tdevice\nemulator-5684\tdevice\nemulator-05554\tdevice\n"
           "emulator-99999\tdevice\nemulator-5554x\tdevice\nemulator-5682\tdevice\nemulator-5682\toffline\n"
           "emulator-5554\tdevice\n"
        << QStringList{"emulator-5682 online", "emulator-5554 online"};
}

void TestParsers::listed_emulators() {
    QFETCH(QString, listing);
    QFETCH(QStringList, listed);
    QStringList found;
    // The namespace is spelled out because this slot has the same name as the parser; unqualified,
    // the name would find the member function. The same holds for the other slots that share a
    // parser's name.
    for (const ListedEmulator& emulator : veltrane::listed_emulators(listing))
        found << emulator.serial + (emulator.online ? " online" : " offline");
    // Comparing the whole list checks the number of records and their order along with serials and
    // states.
    QCOMPARE(found, listed);
}

// The form is strict: four decimal parts from 0 to 255, without leading zeros, signs or blanks.
// QString::toInt alone would not do, as it accepts "+1" and "4 ".
void TestParsers::ipv4_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::newRow("Wi-Fi") << "10.0.2.16" << true;
    // The check is about form, not use: an address that no guest would answer on still passes.
    QTest::newRow("all zeros") << "0.0.0.0" << true;
    QTest::newRow("largest") << "255.255.255.255" << true;
    QTest::newRow("part above 255") << "10.0.2.300" << false;
    QTest::newRow("four digits") << "10.0.2.1000" << false;
    QTest::newRow("leading zero") << "10.00.2.16" << false;
    QTest::newRow("three parts") << "10.0.2" << false;
    QTest::newRow("five parts") << "10.0.2.16.1" << false;
    QTest::newRow("empty part") << "10..2.16" << false;
    QTest::newRow("sign") << "+1.2.3.4" << false;
    QTest::newRow("negative") << "1.2.3.-4" << false;
    QTest::newRow("blank") << "1.2.3.4 " << false;
    QTest::newRow("empty") << "" << false;
}

void TestParsers::ipv4() {
    QFETCH(QString, text);
    QFETCH(bool, address);
    QCOMPARE(is_ipv4(text), address);
}

void TestParsers::private_addresses_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("found");  // "IF=ADDRESS,…", or <none> when an address does not parse
    // Each record folded behind a backslash, as "ip -o" prints it.
    const QString rest = "\\       valid_lft forever preferred_lft forever\n";
    // Most listings below start with this record, as loopback comes first on a real guest; it must
    // not show up in any result.
    const QString lo = "1: lo    inet 127.0.0.1/8 scope host lo" + rest;
    const QString eth0 = "3: eth0    inet 10.0.2.15/24 brd 10.0.2.255 scope global eth0" + rest;
    const QString wlan0 = "14: wlan0    inet 10.0.2.16/24 brd 10.0.2.255 scope global wlan0" + rest;
    const QString radio0 = "9: radio0    inet 192.168.200.2/24 scope global radio0" + rest;
    // The listing has eth0 before wlan0, the result has them the other way round: wlan0 goes
    // first, then eth0, then the rest.
    QTest::newRow("wlan0 before eth0") << lo + eth0 + wlan0 << "wlan0=10.0.2.16,eth0=10.0.2.15";
    QTest::newRow("CR LF") << crlf(lo + wlan0) << "wlan0=10.0.2.16";
    QTest::newRow("eth0 before others") << lo + radio0 + eth0 << "eth0=10.0.2.15,radio0=192.168.200.2";
    // Interfaces other than wlan0 and eth0 stay as listed. Sorting by name would put dummy1 before
    // radio0 and fail this row.
    QTest::newRow("others keep their order") << radio0 + "5: dummy1    inet 172.16.0.9/16 scope global dummy1\n"
                                             << "radio0=192.168.200.2,dummy1=172.16.0.9";
    QTest::newRow("distinct Wi-Fi address of a later instance")
        << lo + "14: wlan0    inet 10.0.2.17/24 brd 10.0.2.255 scope global wlan0" + rest << "wlan0=10.0.2.17";
    QTest::newRow("loopback only") << lo << "";
    // Leaving out the interface called lo is not enough: dummy0 has a loopback address too and has
    // to go.
    QTest::newRow("loopback address elsewhere") << lo + "5: dummy0    inet 127.0.0.2/8 scope host dummy0\n"
                                                << "";
    // One malformed address voids the whole answer instead of being skipped. A caller can thus
    // tell a listing it cannot rely on from a guest without addresses, which the next row gives as
    // an empty list.
    QTest::newRow("address out of range") << lo + "14: wlan0    inet 10.0.2.300/24 scope global wlan0\n" << kNone;
    QTest::newRow("empty output") << ""
                                  << "";
}

void TestParsers::private_addresses() {
    QFETCH(QString, listing);
    QFETCH(QString, found);
    const auto addresses = veltrane::private_addresses(listing);
    QStringList pairs;
    if (addresses)
        for (const InterfaceAddress& address : *addresses) pairs << address.interface_name + "=" + address.address;
    QCOMPARE(addresses ? pairs.join(',') : kNone, found);
}

void TestParsers::guest_mac_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("mac");
    QTest::newRow("Wi-Fi MAC") << "02:15:b2:00:00:00\n"
                               << "02:15:b2:00:00:00";
    // The result is in lower case and without the line end, so two readings of one MAC compare
    // equal whatever case the guest prints.
    QTest::newRow("upper case, CR LF") << "02:15:B2:00:00:0A\r\n"
                                       << "02:15:b2:00:00:0a";
    // This address is well formed, but it counts as no MAC at all.
    QTest::newRow("guest without Wi-Fi") << "02:00:00:00:00:00\n" << kNone;
    QTest::newRow("empty") << "" << kNone;
    QTest::newRow("five parts") << "02:15:b2:00:00\n" << kNone;
    QTest::newRow("dashes") << "02-15-b2-00-00-00\n" << kNone;
    // In a plain shell both streams arrive as one, so the message of a failed cat can land where
    // the MAC is expected. It must give no value.
    QTest::newRow("Permission denied") << "cat: /sys/class/net/wlan0/address: Permission denied\n" << kNone;
}

void TestParsers::guest_mac() {
    QFETCH(QString, output);
    QFETCH(QString, mac);
    QCOMPARE(or_none(veltrane::guest_mac(output)), mac);
}

void TestParsers::framed_command() {
    // After each query the shell prints the marker with the exit code on standard output, then the
    // bare marker on standard error, so both streams can be cut at the same places. "$?" has to be
    // in the first echo, since that echo replaces it with its own status. The semicolons let the
    // next query run even when the one before it failed.
    QCOMPARE(framed_shell::command({"getprop a", "cat b"}, "veltrane_0123456789abcdef"),
             QString("getprop a; echo veltrane_0123456789abcdef $?; echo veltrane_0123456789abcdef >&2; "
                     "cat b; echo veltrane_0123456789abcdef $?; echo veltrane_0123456789abcdef >&2"));
    const QString marker = framed_shell::new_marker();
    // The marker is pasted into the command without quotes, so it is limited to characters the
    // shell does not treat specially.
    QVERIFY2(QRegularExpression("^veltrane_[0-9a-f]{16}$").match(marker).hasMatch(), qPrintable(marker));
    // Each request gets a marker of its own, so that a marker from another request in the output
    // does not end a part.
    QVERIFY(framed_shell::new_marker() != marker);
}

// Boot state, addresses and Wi-Fi MAC in one request, "@" standing for the
// marker; each part reads "EXIT|OUTPUT|ERRORS".
void TestParsers::framed_parts_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QStringList>("parts");
    // The backslash before the line end is part of the output and has to come through unchanged.
    const QString listing = "14: wlan0    inet 10.0.2.16/24 brd 10.0.2.255 scope global wlan0\\\n";
    const QString denied = "cat: /sys/class/net/wlan0/address: Permission denied\n";
    // A part's output runs up to its marker and keeps its line end: "1\n@ 0\n" gives exit code 0
    // and output "1\n", written "0|1\n|".
    QTest::newRow("three answers") << "1\n@ 0\n" + listing + "@ 0\n02:15:b2:00:00:00\n@ 0\n"
                                   << "@\n@\n@\n"
                                   << QStringList{"0|1\n|", "0|" + listing + "|", "0|02:15:b2:00:00:00\n|"};
    // With one stream, the bare marker meant for standard error follows each marker with an exit
    // code. It has to be swallowed, or it would become the start of the next part's output. The
    // expected parts have LF alone, so CR LF is turned into LF here. The empty error stream leaves
    // the errors empty and does not void the parts.
    QTest::newRow("CR LF, both streams in one (plain shell)")
        << crlf("1\n@ 0\n@\n" + listing + "@ 0\n@\n02:15:b2:00:00:00\n@ 0\n@\n") << ""
        << QStringList{"0|1\n|", "0|" + listing + "|", "0|02:15:b2:00:00:00\n|"};
    QTest::newRow("a failed query") << "1\n@ 0\n" + listing + "@ 0\n@ 1\n"
                                    << "@\n@\n" + denied + "@\n"
                                    << QStringList{"0|1\n|", "0|" + listing + "|", "1||" + denied};
    // The same failure as above, but the streams cannot be told apart afterwards: the message
    // counts as output and the exit code 1 is what marks the failure.
    QTest::newRow("a failed query, plain shell") << "1\n@ 0\n@\n" + listing + "@ 0\n@\n" + denied + "@ 1\n@\n"
                                                 << "" << QStringList{"0|1\n|", "0|" + listing + "|", "1|" + denied + "|"};
    // An empty line and no output are different answers: the first part holds "\n", the other two
    // hold nothing.
    QTest::newRow("not booted, empty answers") << "\n@ 0\n@ 0\n@ 0\n"
                                               << "@\n@\n@\n"
                                               << QStringList{"0|\n|", "0||", "0||"};
    // Text without a closing marker is dropped, so the cut-off "10.0" is never taken for an
    // address. The list still has three entries, one per query, with the unfinished ones empty.
    QTest::newRow("a missing part: the shell ended") << "1\n@ 0\n14: wlan0    inet 10.0"
                                                     << "@\n"
                                                     << QStringList{"0|1\n|", kNone, kNone};
    // "Killed" comes after the second error marker and so belongs to the third query. That query
    // has no exit code, so its errors go with it and are not added to the second part.
    QTest::newRow("errors of the query that did not end") << "1\n@ 0\n@ 0\n"
                                                          << "@\n@\nKilled\n"
                                                          << QStringList{"0|1\n|", "0||", kNone};
    // A query whose output lacks a final line end leaves the marker in the middle of a line. "1@
    // 0" must still split into output "1" and exit code 0, so the marker cannot be sought at line
    // starts alone.
    QTest::newRow("last line without its line end") << "1@ 0\n" + listing + "@ 0\n02:15:b2:00:00:00@ 0\n"
                                                    << "@\n@\n@\n"
                                                    << QStringList{"0|1|", "0|" + listing + "|", "0|02:15:b2:00:00:00|"};
    // A damaged marker ends the reading. The later "@ 0" is not used for the second query or the
    // third, because it is no longer certain which query it closes.
    QTest::newRow("marker without an exit code") << "1\n@ 0\n@ x\n" + listing + "@ 0\n"
                                                 << "@\n@\n"
                                                 << QStringList{"0|1\n|", kNone, kNone};
    // A shell's exit status lies between 0 and 255, so 300 is treated as damage, just like a
    // marker without a number.
    QTest::newRow("exit code out of range") << "1\n@ 300\n"
                                            << "@\n"
                                            << QStringList{kNone, kNone, kNone};
    QTest::newRow("garbage, no marker") << "/system/bin/sh: syntax error: ';' unexpected\n"
                                        << "" << QStringList{kNone, kNone, kNone};
    // The text has the marker's shape but other digits, so it is plain output of the first query.
    QTest::newRow("another marker is output") << "veltrane_0000000000000000 0\n@ 0\n@ 0\n@ 0\n"
                                              << "@\n@\n@\n"
                                              << QStringList{"0|veltrane_0000000000000000 0\n|", "0||", "0||"};
    // The caller's count of three sets the end: the fourth marker and the text after it in either
    // stream are ignored.
    QTest::newRow("lines after the last part") << "1\n@ 0\n@ 0\n@ 0\n@ 0\nlater\n"
                                               << "@\n@\n@\nlater\n"
                                               << QStringList{"0|1\n|", "0||", "0||"};
}

void TestParsers::framed_parts() {
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QStringList, parts);
    const QString marker = "veltrane_0123456789abcdef";
    QStringList found;
    // Each "@" in a row is replaced, so rows cannot use that character for anything else. The 3 is
    // the number of queries and has to match the length of the expected lists.
    const auto framed = framed_shell::parts(output.replace("@", marker), errors.replace("@", marker), marker, 3);
    for (const auto& part : framed)
        found << (part ? QString::number(part->exit_code) + "|" + part->output + "|" + part->errors : kNone);
    QCOMPARE(found, parts);
}

void TestParsers::listed_avd_names_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("names only, in their order") << "Veltrane_02\nPixel_7_API_34\nmy.avd-2\n"
                                                << QStringList{"Veltrane_02", "Pixel_7_API_34", "my.avd-2"};
    // Log lines share standard output with the names. Taking each line as a name would offer this
    // one as an AVD.
    QTest::newRow("crash-data log line first")
        << "INFO    | Storing crashdata in: /tmp/android-user/emu-crash-34.1.20.db, detection is enabled for process: 58515\n"
           "Pixel_7_API_34\n"
        << QStringList{"Pixel_7_API_34"};
    // The number of blanks before the bar differs from the row above, so the prefix cannot be
    // matched at a fixed width. The names must also lose their CR.
    QTest::newRow("wider log prefix, Windows line ends")
        << "INFO         | Storing crashdata in: C:\\Users\\me\\AppData\\Local\\Temp\\AndroidEmulator\\emu-crash-35.2.10.db, "
           "detection is enabled for process: 1234\r\nPixel_7\r\nVeltrane_01\r\n"
        << QStringList{"Pixel_7", "Veltrane_01"};
    QTest::newRow("warning line") << "WARNING | unexpected system image feature string\nLab_01\n" << QStringList{"Lab_01"};
    QTest::newRow("none") << "" << QStringList{};
}

void TestParsers::listed_avd_names() {
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QCOMPARE(veltrane::listed_avd_names(output), names);
}

void TestParsers::device_profiles_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("ids");
    const QString listing =
        "Available devices definitions:\n"
        "id: 0 or \"automotive_1024p_landscape\"\n"
        "    Name: Automotive (1024p landscape)\n"
        "    OEM : Google\n"
        "    Tag : android-automotive-playstore\n"
        "---------\n"
        "id: 2 or \"Galaxy Nexus\"\n"
        "    Name: Galaxy Nexus\n"
        "    OEM : Google\n"
        "---------\n"
        "id: 26 or \"pixel_2\"\n"
        "    Name: Pixel 2\n"
        "    OEM : Google\n";
    // The id is the quoted text, not the number before it, and it may hold a blank, as in "Galaxy
    // Nexus".
    const QStringList ids{"automotive_1024p_landscape", "Galaxy Nexus", "pixel_2"};
    QTest::newRow("listing") << listing << ids;
    QTest::newRow("CR LF") << crlf(listing) << ids;
    QTest::newRow("progress lines first")
        << "[=======================================] 100% Fetch remote repository...       \n" + listing << ids;
    QTest::newRow("no definitions") << "Available devices definitions:\n" << QStringList{};
    // An id record has to start its line; the same words inside a Name field are part of that
    // name.
    QTest::newRow("an id inside a line is none") << "    Name: id: 3 or \"fake\"\n" << QStringList{};
    // A match free to cross line ends would run from the open quote to the next one and give
    // "broken", a line end and "    Name: Broken " as an id. The damaged record is skipped and the
    // one after it is still found.
    QTest::newRow("an unclosed quote keeps to its line")
        << "id: 5 or \"broken\n    Name: Broken \"quoted\"\n---------\nid: 7 or \"pixel_7\"\n    Name: Pixel 7\n"
        << QStringList{"pixel_7"};
}

void TestParsers::device_profiles() {
    QFETCH(QString, listing);
    QFETCH(QStringList, ids);
    QCOMPARE(veltrane::device_profiles(listing), ids);
}

void TestParsers::device_profile_details_data() {
    using veltrane::DeviceProfile;
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<DeviceProfile>>("profiles");
    QTest::addColumn<QList<bool>>("phones");
    const QString listing =
        "Available devices definitions:\n"
        "id: 0 or \"automotive_1024p_landscape\"\n"
        "    Name: Automotive (1024p landscape)\n"
        "    OEM : Google\n"
        "    Tag : android-automotive-playstore\n"
        "---------\n"
        "id: 26 or \"pixel_2\"\n"
        "    Name: Pixel 2\n"
        "    OEM : Google\n"
        "---------\n"
        "id: 40 or \"pixel_tablet\"\n"
        "    Name: Pixel Tablet\n"
        "    OEM : Google\n"
        "---------\n"
        "id: 41 or \"Nexus 10\"\n"
        "    Name: Nexus 10 (Tablet)\n"
        "---------\n"
        "id: 52 or \"wearos_small_round\"\n"
        "    Name: Wear OS Small Round\n"
        "    OEM : Google\n"
        "    Tag : android-wear\n";
    // Fields in the order id, name, tag. A record without a Tag line gets an empty tag.
    const QList<DeviceProfile> profiles{
        {"automotive_1024p_landscape", "Automotive (1024p landscape)", "android-automotive-playstore"},
        {"pixel_2", "Pixel 2", ""},
        {"pixel_tablet", "Pixel Tablet", ""},
        {"Nexus 10", "Nexus 10 (Tablet)", ""},
        {"wearos_small_round", "Wear OS Small Round", "android-wear"}};
    // A missing tag does not make a phone: both tablets lack one. For "Nexus 10" the id says
    // nothing either, and just the name has the word "Tablet". The car and watch profiles have
    // tags, and pixel_2 is the one phone.
    const QList<bool> phones{false, true, false, false, false};
    QTest::newRow("listing") << listing << profiles << phones;
    QTest::newRow("CR LF") << crlf(listing) << profiles << phones;
    // Without a Name line the id doubles as the name, so there is something to show. With no tag
    // and no hint of a tablet the profile counts as a phone.
    QTest::newRow("no name: the id") << "id: 3 or \"custom\"\n    OEM : Me\n"
                                     << QList<DeviceProfile>{{"custom", "custom", ""}} << QList<bool>{true};
    // The damaged id line gives no profile, but it must close the one before it. Otherwise
    // "Broken" and "android-tv" would be stored under pixel_7, which would then get a wrong name
    // and tag.
    QTest::newRow("an unparsed id line ends the profile before it")
        << "id: 7 or \"pixel_7\"\n    Name: Pixel 7\nid: 5 or \"broken\n    Name: Broken\n    Tag : android-tv\n"
        << QList<DeviceProfile>{{"pixel_7", "Pixel 7", ""}} << QList<bool>{true};
}

void TestParsers::device_profile_details() {
    QFETCH(QString, listing);
    QFETCH(QList<veltrane::DeviceProfile>, profiles);
    QFETCH(QList<bool>, phones);
    const QList<veltrane::DeviceProfile> parsed = veltrane::device_profile_details(listing);
    // QCOMPARE leaves the function when it fails, so this check must come before the loop, which
    // indexes the expected lists by the parsed size. The phones column has to be as long as the
    // profiles column in each row.
    QCOMPARE(parsed.size(), profiles.size());
    for (qsizetype index = 0; index < parsed.size(); ++index) {
        QCOMPARE(parsed[index].id, profiles[index].id);
        QCOMPARE(parsed[index].name, profiles[index].name);
        QCOMPARE(parsed[index].tag, profiles[index].tag);
        QCOMPARE(parsed[index].phone(), phones[index]);
    }
}

// The name is put together from the level, tag and ABI fields of the package path. Level 35
// becomes "Android 15", the known tags get a readable name, and the ABI is copied.
void TestParsers::image_display_name_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("name");
    QTest::newRow("Android 15") << "system-images;android-35;google_apis_playstore;x86_64"
                                << "Android 15 · Google Play · x86_64";
    QTest::newRow("12L, Google APIs") << "system-images;android-32;google_apis;arm64-v8a"
                                      << "Android 12L · Google APIs · arm64-v8a";
    QTest::newRow("8.1, AOSP") << "system-images;android-27;default;x86"
                               << "Android 8.1 · AOSP · x86";
    // A level without a known version falls back to "API" and its number, so a newer image still
    // gets a usable name.
    QTest::newRow("a level without a version here") << "system-images;android-37;google_apis_playstore;x86_64"
                                                    << "API 37 · Google Play · x86_64";
    QTest::newRow("an unknown tag as it stands") << "system-images;android-34;android-wear;x86_64"
                                                 << "Android 14 · android-wear · x86_64";
    // Text that is not a system image path comes back unchanged, so a caller can show the result
    // in any case.
    QTest::newRow("no image path") << "platforms;android-35"
                                   << "platforms;android-35";
}

void TestParsers::image_display_name() {
    QFETCH(QString, image);
    QFETCH(QString, name);
    QCOMPARE(veltrane::image_display_name(image), name);
}

void TestParsers::ini_avd_path_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("path");
    // The backslashes of the path stay as they are, and the CR at the line end is cut off.
    QTest::newRow("Windows NAME.ini") << "avd.ini.encoding=UTF-8\r\npath=C:\\Users\\me\\.android\\avd\\Pixel_7_API_34.avd\r\n"
                                         "path.rel=avd/Pixel_7_API_34.avd\r\ntarget=android-34\r\n"
                                      << "C:\\Users\\me\\.android\\avd\\Pixel_7_API_34.avd";
    // Here the first key wins, while in avd_config the later one does. Blanks around the value are
    // dropped.
    QTest::newRow("first path wins, trimmed") << "path= /a/x.avd \npath=/b/x.avd\n"
                                              << "/a/x.avd";
    // The key must match in full: "path.rel" begins with "path" but holds a relative path and must
    // not stand in for it.
    QTest::newRow("path.rel alone") << "avd.ini.encoding=UTF-8\npath.rel=avd/x.avd\n" << kNone;
    QTest::newRow("indented key") << " path=/a/x.avd\n" << kNone;
    QTest::newRow("empty") << "" << kNone;
}

void TestParsers::ini_avd_path() {
    QFETCH(QString, ini);
    QFETCH(QString, path);
    QCOMPARE(or_none(veltrane::ini_avd_path(ini)), path);
}

void TestParsers::avd_config_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("image_folder");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("play");
    const QString play_image = "system-images;android-35;google_apis_playstore;x86_64";
    // The folder is brought to one form, with forward slashes and none at the end; the image is
    // the same path with semicolons, which is how the package is named.
    QTest::newRow("Windows config.ini")
        << "AvdId=Pixel_7_API_34\r\nPlayStore.enabled=true\r\nabi.type=x86_64\r\nhw.lcd.density=420\r\n"
           "image.sysdir.1=system-images\\android-35\\google_apis_playstore\\x86_64\\\r\ntag.id=google_apis_playstore\r\n"
        << "system-images/android-35/google_apis_playstore/x86_64" << play_image << true;
    // The image is a Google Play one, yet the result is false: the flag follows the
    // PlayStore.enabled key and is not derived from the image.
    QTest::newRow("blanks around =, slashes at both ends")
        << "image.sysdir.1 = /system-images/android-34/google_apis_playstore/x86_64/\nPlayStore.enabled = false\n"
        << "system-images/android-34/google_apis_playstore/x86_64"
        << "system-images;android-34;google_apis_playstore;x86_64" << false;
    // The case of "true" does not matter, but the next row shows that other words of assent do not
    // count.
    QTest::newRow("True is Google Play") << "PlayStore.enabled=True\n"
                                         << ""
                                         << "" << true;
    QTest::newRow("yes is not") << "PlayStore.enabled=yes\n"
                                << ""
                                << "" << false;
    // Both keys appear twice and the later value replaces the earlier one in each case.
    QTest::newRow("later key wins")
        << "image.sysdir.1=system-images/android-34/google_apis/x86_64/\nimage.sysdir.1=system-images/android-35/"
           "google_apis_playstore/x86_64/\nPlayStore.enabled=true\nPlayStore.enabled=false\n"
        << "system-images/android-35/google_apis_playstore/x86_64" << play_image << false;
    // Missing keys are no error: the texts stay empty and the flag is false.
    QTest::newRow("missing keys, lines without =") << "# made by hand\nhw.ramSize=2048\n"
                                                   << ""
                                                   << "" << false;
}

void TestParsers::avd_config() {
    QFETCH(QString, config);
    QFETCH(QString, image_folder);
    QFETCH(QString, image);
    QFETCH(bool, play);
    const AvdConfig parsed = veltrane::avd_config(config);
    QCOMPARE(parsed.image_folder, image_folder);
    QCOMPARE(parsed.image, image);
    QCOMPARE(parsed.play_enabled, play);
}

void TestParsers::package_state_data() {
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("state");
    QTest::newRow("installed") << 0 << "package:/data/app/~~Xk2Qw==/com.android.vending-1/base.apk\n"
                               << ""
                               << "installed";
    QTest::newRow("installed, split APKs")
        << 0 << "package:/data/app/~~a==/com.example-2/base.apk\npackage:/data/app/~~a==/com.example-2/split_config.x86_64.apk\n"
        << ""
        << "installed";
    // A missing package shows as exit code 1 or 0, depending on the Android version. What the two
    // rows share is that both streams are empty.
    QTest::newRow("missing, current Android") << 1 << ""
                                              << ""
                                              << "not installed";
    QTest::newRow("missing, older Android") << 0 << ""
                                            << ""
                                            << "not installed";
    // White space alone counts as empty, so stray line ends do not turn "not installed" into
    // "unknown".
    QTest::newRow("missing, blank lines") << 1 << "\r\n"
                                          << " \n"
                                          << "not installed";
    // The exit code is 1, as for a missing package; the error text alone makes the difference.
    // Reading this as "not installed" would report a package as missing when the device was never
    // asked.
    QTest::newRow("adb error") << 1 << ""
                               << "adb: device offline\n"
                               << "unknown";
    // Output that is not a "package:" line proves neither state, even with nothing on standard
    // error.
    QTest::newRow("error on standard output") << 255 << "Error: Could not access the Package Manager.  Is the system running?\n"
                                              << ""
                                              << "unknown";
    QTest::newRow("no pm") << 127 << ""
                           << "/system/bin/sh: pm: inaccessible or not found\n"
                           << "unknown";
}

void TestParsers::package_state() {
    QFETCH(int, exit_code);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QString, state);
    // The switch has no default, so compilers that check enum switches can point out a state added
    // later. The empty text after it matches no row.
    const auto text = [](PackageState value) {
        switch (value) {
            case PackageState::Installed:
                return QString("installed");
            case PackageState::NotInstalled:
                return QString("not installed");
            case PackageState::Unknown:
                return QString("unknown");
        }
        return QString();
    };
    // Exit code, output and errors vary by row; the tool name and serial are the same throughout.
    QCOMPARE(text(veltrane::package_state(ToolOutput{exit_code, "adb", output, errors, "emulator-5554"})), state);
}

void TestParsers::acceleration_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("usable");
    QTest::newRow("WHPX") << "accel:\n0\nWHPX (10.0.19041) is installed and usable.\naccel\n" << true;
    // Here the version follows the name without a blank, and the lines end in CR LF; neither may
    // matter.
    QTest::newRow("older WHPX text") << "accel:\r\n0\r\nWHPX(10.0.19041) is installed and usable.\r\naccel\r\n" << true;
    QTest::newRow("AEHD") << "accel:\n0\nAEHD (version 2.2) is installed and usable.\naccel\n" << true;
    QTest::newRow("KVM in capitals") << "accel:\n0\nKVM (VERSION 12) IS INSTALLED AND USABLE.\naccel\n" << true;
    // The sentence contains "installed" and ends in "available", but it describes a missing
    // hypervisor, so loose matching on such words would give the wrong answer.
    QTest::newRow("HAXM missing") << "accel:\n1\nHAXM is not installed, but Windows Hypervisor Platform is available.\naccel\n"
                                  << false;
    QTest::newRow("no KVM") << "accel:\n8\n/dev/kvm is not found: VT disabled in BIOS or KVM kernel module not loaded\naccel\n"
                            << false;
    QTest::newRow("empty") << "" << false;
}

void TestParsers::acceleration() {
    QFETCH(QString, output);
    QFETCH(bool, usable);
    QCOMPARE(acceleration_usable(output), usable);
}

void TestParsers::progress_percent_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("percent");  // -1: none
    QTest::newRow("sdkmanager bar") << "[=============                          ] 34% Fetch remote repository...        " << 34;
    QTest::newRow("done") << "[=======================================] 100% Unzipping... tools/lib/x86/swt.jar" << 100;
    // A run of four digits is refused as a whole; taking its last three would give 234, capped to
    // 100.
    QTest::newRow("four digits") << "Progress 1234% done" << -1;
    // Three digits are accepted and then limited, so callers get a value from 0 to 100.
    QTest::newRow("capped at 100") << "Progress 250% done" << 100;
    QTest::newRow("first match") << "7% of 90%" << 7;
    // A letter before the number does no harm, while a further digit does, as the 1234% row shows.
    QTest::newRow("after letters") << "x5%" << 5;
    QTest::newRow("activity only") << "Computing updates..." << -1;
    QTest::newRow("licence prompt") << "Accept? (y/N): " << -1;
}

void TestParsers::progress_percent() {
    QFETCH(QString, line);
    QFETCH(int, percent);
    // The value cannot be negative, so -1 is free to mean that the line has no percentage.
    QCOMPARE(veltrane::progress_percent(line).value_or(-1), percent);
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestParsers)
#include "test_parsers.moc"
