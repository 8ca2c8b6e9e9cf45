// Linked into the window, the command-line tool and the test suites, where it
// takes effect before main.
//
// On Windows, patterns are matched without PCRE's JIT. Qt keeps the JIT's
// stack in a thread_local object, and mingw-w64's thread library runs a
// thread's C++ thread_local destructors after it has freed the thread's
// emulated TLS: every thread that matched a pattern read freed memory as it
// ended (a worker idle for a minute, a window's job pool), and once that
// faulted, the process hung in its exit, waiting for a lock the ended thread
// still held. Our patterns run on short tool output: the interpreter is
// fast enough.
#include <QByteArray>
#include <QtGlobal>

namespace {

[[maybe_unused]] const bool jit_off = [] {
#ifdef Q_OS_WIN
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
    return true;
}();

}  // namespace
