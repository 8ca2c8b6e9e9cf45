// veltrane-cli run as a script runs it: a real process, its exit code and
// both outputs.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

struct Outcome {
    int code = -1;
    QByteArray out, err;
};

// Waits with the event loop running, so that servers of the test keep serving.
inline Outcome run_program(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) return {};
    Outcome outcome{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
#ifdef Q_OS_WIN
    // Text-mode output ends lines with \r\n there.
    outcome.out.replace("\r\n", "\n");
    outcome.err.replace("\r\n", "\n");
#endif
    return outcome;
}

inline Outcome cli(const QStringList& arguments) { return run_program(QStringLiteral(VELTRANE_CLI), arguments); }
