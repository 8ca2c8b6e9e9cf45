// Input steps as recordings keep them and as adb's input command takes
// them: the lines read and refused, and the commands the steps become.
#include "input_steps.h"
#include "veltrane_error.h"

#include <QTest>

using namespace veltrane;

namespace {

// x and y are fractions of the screen from 0 to 1, not pixels. The kind and the finger's id keep
// their defaults, which the recording test shows to be a touch with id 0.
InputStep touch(qint64 at, double x, double y, bool down) {
    InputStep step;
    step.at_ms = at;
    step.x = x;
    step.y = y;
    step.down = down;
    return step;
}

// Puts the value into the one field that belongs to the kind and leaves the others at their
// defaults, so that whole steps can be compared. A wheel's value has to be a number in text form,
// as toInt() turns anything else into 0.
InputStep of_kind(InputStep::Kind kind, const QString& value, qint64 at = 0) {
    InputStep step;
    step.kind = kind;
    step.at_ms = at;
    if (kind == InputStep::Kind::Key) step.key = value;
    if (kind == InputStep::Kind::Text) step.text = value;
    if (kind == InputStep::Kind::Wheel) step.wheel_dy = value.toInt();
    return step;
}

}  // namespace

// Lets a test table carry a list of steps as a column. It has to stand outside any namespace and
// before the first use of the type in a table.
Q_DECLARE_METATYPE(QList<InputStep>)

class TestInputSteps : public QObject {
    Q_OBJECT

private slots:
    void a_recording_reads_back_what_was_written();
    void wrong_lines_data();
    void wrong_lines();
    void adb_commands_data();
    void adb_commands();
    void command_line_words_data();
    void command_line_words();
};

void TestInputSteps::a_recording_reads_back_what_was_written() {
    // Holds one sort of each step, with a letter outside ASCII and quotes that JSON must escape.
    // The times rise from 0 to 95, because a line earlier than the one above it is refused on
    // reading.
    const QList<InputStep> steps{touch(0, 0.5, 0.25, true), touch(40, 0.75, 0.5, false),
                                 of_kind(InputStep::Kind::Key, "GoBack", 80), of_kind(InputStep::Kind::Text, "héllo \"x\"", 90),
                                 of_kind(InputStep::Kind::Wheel, "-120", 95)};
    QByteArray file;
    // The lines are joined with nothing between them, so recording_line() has to end each one with
    // its own line break.
    for (const InputStep& step : steps) file += recording_line(step);
    // Fixes the exact text of one line, which reading back alone would not do: a changed field
    // name used by both writer and reader would still pass the comparison below.
    QCOMPARE(file.left(file.indexOf('\n')), QByteArray(R"({"at_ms":0,"touch":{"x":0.5,"y":0.25,"down":true,"id":0}})"));
    // The two extra line breaks show that empty lines at the end are skipped and not reported as
    // wrong.
    QCOMPARE(parse_recording(file + "\n\n", "r.jsonl"), steps);
}

void TestInputSteps::wrong_lines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("not JSON") << QByteArray("{at_ms: 0}") << "it is not JSON";
    QTest::newRow("no time") << QByteArray(R"({"key": "GoBack"})") << "its at_ms is not a whole number of milliseconds from 0";
    QTest::newRow("a touch off the screen") << QByteArray(R"({"at_ms": 5, "touch": {"x": 1.5, "y": 0, "down": true}})")
                                            << "its touch has no x and y from 0 to 1";
    QTest::newRow("a touch neither down nor up")
        << QByteArray(R"({"at_ms": 5, "touch": {"x": 1, "y": 0}})") << "its touch does not say whether it is down";
    // Ids run from 0 to 9, which makes ten fingers, so 10 is the first one refused.
    QTest::newRow("an eleventh finger") << QByteArray(R"({"at_ms": 5, "touch": {"x": 1, "y": 0, "down": true, "id": 10}})")
                                        << "its touch's id is not from 0 to 9";
    QTest::newRow("an unknown key") << QByteArray(R"({"at_ms": 5, "key": "SelfDestruct"})")
                                    << "its key is neither a named key nor one printable character";
    QTest::newRow("nothing to do") << QByteArray(R"({"at_ms": 5})") << "it has none of touch, key, text and wheel";
    // The line above it, written by the test, is at 3 ms, so 2 ms goes backwards. The other rows
    // that give a time use 5 and cannot fail for this reason.
    QTest::newRow("back in time") << QByteArray(R"({"at_ms": 2, "text": "a"})") << "it comes before the line above it";
}

void TestInputSteps::wrong_lines() {
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    try {
        parse_recording(QByteArray(R"({"at_ms": 3, "key": "GoHome"})") + "\n" + line + "\n", "r.jsonl");
        QFAIL("the line was taken");
    } catch (const VeltraneError& error) {
        QCOMPARE(error.message(), "Line 2 of the recording r.jsonl cannot be played: " + why + ".");
    }
}

void TestInputSteps::adb_commands_data() {
    QTest::addColumn<QList<InputStep>>("steps");
    QTest::addColumn<QList<QStringList>>("commands");
    // On 1080×2400, 0.5 and 0.5 become 540 and 1200. The finger goes up where it went down, so the
    // pair becomes a tap and its 50 ms are dropped.
    QTest::newRow("a tap") << QList<InputStep>{touch(0, 0.5, 0.5, true), touch(50, 0.5, 0.5, false)}
                           << QList<QStringList>{{"tap", "540", "1200"}};
    // Only the two ends and the time between them survive: 0.1 and 0.9 become 108 and 2160, the
    // end is 108 and 240, and 260 - 10 gives 250 ms. The point between them at 20 ms is lost.
    QTest::newRow("a swipe over its time") << QList<InputStep>{touch(10, 0.1, 0.9, true), touch(20, 0.2, 0.8, true),
                                                               touch(260, 0.1, 0.1, false)}
                                           << QList<QStringList>{{"swipe", "108", "2160", "108", "240", "250"}};
    // 1 × 1080 would be pixel 1080, but the columns end at 1079, so the result is held to the last
    // pixel. The same goes for 2399 in height.
    QTest::newRow("the far corner stays on the screen")
        << QList<InputStep>{touch(0, 1, 1, true), touch(0, 1, 1, false)} << QList<QStringList>{{"tap", "1079", "2399"}};
    // A command needs both ends of the touch; without the release nothing is sent.
    QTest::newRow("a touch still down") << QList<InputStep>{touch(0, 0.5, 0.5, true)} << QList<QStringList>{};
    QTest::newRow("named keys") << QList<InputStep>{of_kind(InputStep::Kind::Key, "GoBack"),
                                                    of_kind(InputStep::Kind::Key, "AppSwitch")}
                                << QList<QStringList>{{"keyevent", "KEYCODE_BACK"}, {"keyevent", "KEYCODE_APP_SWITCH"}};
    QTest::newRow("a printable key") << QList<InputStep>{of_kind(InputStep::Kind::Key, "a")}
                                     << QList<QStringList>{{"text", "'a'"}};
    // The text reaches a shell on the device, so it is wrapped in single quotes, where $( ) and ;
    // mean nothing. A quote inside closes the string, adds an escaped quote and opens it again,
    // and each space becomes %s, as the input command expects.
    QTest::newRow("text the guest's shell never runs") << QList<InputStep>{of_kind(InputStep::Kind::Text, "it's $(reboot); ok")}
                                                       << QList<QStringList>{{"text", "'it'\\''s%s$(reboot);%sok'"}};
    // A wheel turn is played as a swipe from the middle of the screen: 120 moves the finger down
    // from 1200 to 1440 in 100 ms.
    QTest::newRow("a wheel click up") << QList<InputStep>{of_kind(InputStep::Kind::Wheel, "120")}
                                      << QList<QStringList>{{"swipe", "540", "1200", "540", "1440", "100"}};
}

void TestInputSteps::adb_commands() {
    QFETCH(QList<InputStep>, steps);
    QFETCH(QList<QStringList>, commands);
    QCOMPARE(adb_input_commands(steps, QSize(1080, 2400)), commands);
}

void TestInputSteps::command_line_words_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("adb");  // the commands the steps become, or the sentence of what is wrong
    QTest::newRow("tap in pixels") << QStringList{"tap", "540", "1200"} << false << "tap 540 1200";
    // 0.25 × 1080 is 270 and 0.5 × 2400 is 1200; the relative flag alone decides whether the words
    // are read as fractions or as pixels.
    QTest::newRow("tap in fractions") << QStringList{"tap", "0.25", "0.5"} << true << "tap 270 1200";
    // Pixels are made into steps and then into pixels again, so 1079 and 2399 must come back
    // without losing one to rounding.
    QTest::newRow("swipe with its time") << QStringList{"swipe", "0", "0", "1079", "2399", "700"} << false
                                         << "swipe 0 0 1079 2399 700";
    // Without a sixth word the swipe takes 300 ms.
    QTest::newRow("swipe at its usual pace") << QStringList{"swipe", "0", "0", "0.5", "0.5"} << true << "swipe 0 0 540 1200 300";
    QTest::newRow("key") << QStringList{"key", "GoHome"} << false << "keyevent KEYCODE_HOME";
    QTest::newRow("text") << QStringList{"text", "hello world"} << false << "text 'hello%sworld'";
    // The width is 1080, so columns run from 0 to 1079 and 1080 is the first one outside. Typed
    // words are refused here, whereas a step at the far edge is moved onto the screen.
    QTest::newRow("off the screen") << QStringList{"tap", "1080", "5"} << false
                                    << "1080 is no pixel of the screen, which is 1080×2400.";
    QTest::newRow("beyond a fraction") << QStringList{"tap", "0.5", "2"} << true << "2 is no fraction of the screen from 0 to 1.";
    QTest::newRow("a swipe of no time") << QStringList{"swipe", "0", "0", "1", "1", "0"} << false
                                        << "A swipe lasts 1 to 60000 milliseconds, not 0.";
    QTest::newRow("no such key") << QStringList{"key", "Explode"} << false
                                 << "Explode is no key; keys are AppSwitch, ArrowDown, ArrowLeft, ArrowRight, ArrowUp, "
                                    "AudioVolumeDown, AudioVolumeUp, Backspace, Delete, Enter, Escape, GoBack, GoHome, "
                                    "Power, Tab, or one printable character.";
    QTest::newRow("no such action") << QStringList{"pinch", "1", "2"} << false
                                    << "Give tap X Y, swipe X1 Y1 X2 Y2 [MS], text STRING or key KEY.";
}

void TestInputSteps::command_line_words() {
    QFETCH(QStringList, words);
    QFETCH(bool, relative);
    QFETCH(QString, adb);
    QString got;
    try {
        const QSize display(1080, 2400);
        // The display size is needed twice, to read the words and to write the commands. The
        // commands are joined without a separator, which is enough because each valid row gives
        // just one.
        for (const QStringList& command : adb_input_commands(steps_from_words(words, relative, display), display))
            got += command.join(' ');
    } catch (const VeltraneError& error) {
        // An error takes the place of the commands, so one column can hold either result.
        got = error.message();
    }
    QCOMPARE(got, adb);
}

QTEST_GUILESS_MAIN(TestInputSteps)
#include "test_input_steps.moc"
