// Text from outside made safe for a terminal.
#include "printable.h"

#include <QTest>

using namespace veltrane;

// Checks two ways of making control characters visible in text. Each row gives one input and two
// expected results: printable() escapes line ends and tabs too, so its result stays on one line,
// while printable_lines() keeps tabs and real line ends.
class TestPrintable : public QObject {
    Q_OBJECT
private slots:
    void escapes_control_characters_data();
    void escapes_control_characters();
};

void TestPrintable::escapes_control_characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("one_line");
    QTest::addColumn<QString>("lines");
    // A backslash is not doubled, so the escaped text cannot always be turned back into the input.
    QTest::newRow("plain, beyond ASCII") << "Lab_01 é 設定 \\ back"
                                         << "Lab_01 é 設定 \\ back"
                                         << "Lab_01 é 設定 \\ back";
    QTest::newRow("a terminal's title and clear screen") << "a\x1b]0;owned\x07\x1b[2Jb"
                                                         << "a\\e]0;owned\\x07\\e[2Jb"
                                                         << "a\\e]0;owned\\x07\\e[2Jb";
    QTest::newRow("line ends") << "one\ntwo\r\nthree"
                               << "one\\ntwo\\r\\nthree"
                               << "one\ntwo\r\nthree";
    // A CR is kept by printable_lines() before LF, but one followed by other text is escaped,
    // since it would let "fake" overwrite "real".
    QTest::newRow("a CR that returns over the line") << "real\rfake\n"
                                                     << "real\\rfake\\n"
                                                     << "real\\rfake\n";
    // At the end of the text the CR stays, as its LF may come with the next chunk.
    QTest::newRow("a CR that ends a chunk") << "line\r"
                                            << "line\\r"
                                            << "line\r";
    // The NUL is added as a QChar because a C string literal would end there.
    QTest::newRow("tab, NUL, DEL") << QString("a\tb") + QChar(0) + "c\x7f"
                                   << "a\\tb\\0c\\x7f" << QString("a\tb\\0c\\x7f");
    QTest::newRow("C1 and Unicode line separators") << QString("a") + QChar(0x9b) + "b" + QChar(0x2028) << "a\\x9bb\\u2028"
                                                    << "a\\x9bb\\u2028";
}

void TestPrintable::escapes_control_characters() {
    QFETCH(QString, text);
    QFETCH(QString, one_line);
    QFETCH(QString, lines);
    QCOMPARE(printable(text), one_line);
    QCOMPARE(printable_lines(text), lines);
}

QTEST_GUILESS_MAIN(TestPrintable)
#include "test_printable.moc"
