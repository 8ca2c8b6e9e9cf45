// The simulated sdkmanager: needs a Java runtime as the real one does,
// reads its "y" answers, redraws progress with carriage returns and
// installs simulated packages.
#include "sim_layout.h"
#include "sim_state.h"
#include "sim_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <thread>

namespace sim {

namespace {

// One stream for the whole process: QTextStream reads ahead, so a new one for each question would
// lose answers piped in together.
QTextStream& input() {
    static QTextStream stream(stdin);
    return stream;
}

// Only a lone "y" in either case agrees; "yes", an empty line and the end of input all refuse.
bool answered_yes() { return input().readLine().trimmed().toLower() == QLatin1String("y"); }

// The bar has 39 cells: 50 percent gives 50 * 39 / 100 = 19 filled and 20 blank. Padding to 80
// columns lets a short line cover a longer one after the carriage return.
QString progress_line(int percent, const QString& activity) {
    const int filled = percent * 39 / 100;
    return QStringLiteral("[%1%2] %3% %4")
               .arg(QString(filled, QLatin1Char('=')), QString(39 - filled, QLatin1Char(' ')))
               .arg(percent)
               .arg(activity)
               .leftJustified(80) +
           QLatin1Char('\r');
}

// A new root needs three "y" answers, one to start the review and one for each license. Later runs
// look only for the file, not at its contents.
bool accept_licenses(const QString& root) {
    const QString accepted = root + QStringLiteral("/licenses/android-sdk-license");
    if (QFileInfo::exists(accepted)) return true;
    out(QStringLiteral("2 of 2 SDK package licenses not accepted.\nReview licenses that have not been accepted (y/N)? "));
    if (!answered_yes()) return false;
    for (const char* license : {"android-sdk-license", "android-sdk-preview-license"}) {
        out(QStringLiteral("\n1/2: License %1:\n---------------------------------------\nTerms and Conditions\n"
                           "---------------------------------------\nAccept? (y/N): ")
                .arg(QString::fromLatin1(license)));
        if (!answered_yes()) return false;
    }
    // Written only after both licenses are accepted, so a refusal midway makes the next run ask
    // again from the start.
    QDir().mkpath(root + QStringLiteral("/licenses"));
    QFile file(accepted);
    file.open(QIODevice::WriteOnly);
    file.write("\n24333f8a63b6825ea9c5514f83c2829b004d1fee\n");
    return true;
}

// Options choose the outcome in a fixed order: recorded session, failure, hang, then a normal
// install. The license question comes before them all, and the first three install nothing.
int install(const QString& root, const QString& package, const Options& options) {
    if (!accept_licenses(root)) {
        out(QStringLiteral("Skipping following packages as the license is not accepted:\n%1\n").arg(package));
        return 1;
    }
    // A recorded console session, replayed byte for byte.
    const QString script = options.text(QStringLiteral("sdkmanager_script"));
    // Bypasses out(), whose text conversion could change the bytes. Even with an exit code of 0 no
    // package is laid out.
    if (!script.isEmpty()) {
        QFile recorded(script);
        recorded.open(QIODevice::ReadOnly);
        std::fwrite(recorded.readAll().constData(), 1, std::size_t(recorded.size()), stdout);
        std::fflush(stdout);
        return options.number(QStringLiteral("sdkmanager_exit"), 0);
    }
    // The fallback of -1 turns this off, while 0 fails at once with no warning lines. The error
    // line has no line break, so a reader must cope with an unfinished last line.
    const int fail_after = options.number(QStringLiteral("sdkmanager_fail_after"), -1);
    if (fail_after >= 0) {
        for (int line = 1; line <= fail_after; ++line) out(QStringLiteral("Warning: simulated output line %1\n").arg(line));
        out(QStringLiteral("Error: simulated failure while installing %1").arg(package));
        return 1;
    }
    // Does not return; the caller has to end the process.
    if (options.flag(QStringLiteral("sdkmanager_hang")))
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
    // Twenty steps follow, so the default of 2 ms adds about 40 ms in all.
    const int step_ms = options.number(QStringLiteral("sdkmanager_step_ms"), 2);
    out(progress_line(0, QStringLiteral("Computing updates...")));
    for (int percent = 5; percent <= 100; percent += 5) {
        sleep_ms(step_ms);
        // 5 to 65 percent show a download such as "platforms-android-35.zip", and 70 to 100 an
        // unzip that names only the part before the first semicolon.
        const QString activity = percent < 70
                                     ? QStringLiteral("Downloading %1.zip...").arg(QString(package).replace(';', '-'))
                                     : QStringLiteral("Unzipping... %1/source.properties").arg(package.section(';', 0, 0));
        out(progress_line(percent, activity));
    }
    // Lets a system image install report success with nothing on disk, to exercise callers that
    // check the result.
    const bool skip =
        options.flag(QStringLiteral("sdkmanager_skip_image")) && package.startsWith(QLatin1String("system-images;"));
    // On Linux this resolves to the real binary. The adb and engine programs are looked up beside
    // it, and they are not beside the link in the SDK that started this tool.
    if (!skip && !install_package(root, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), package)) {
        out(QStringLiteral("\nWarning: Failed to find package '%1'\n").arg(package));
        return 1;
    }
    out(progress_line(100, QStringLiteral("Unzipping...")) + QLatin1Char('\n'));
    return 0;
}

}  // namespace

// An injected failure ends the process before the Java check, so it shows with or without a
// runtime.
int sdkmanager_main(const QStringList& arguments) {
    const Options options = Options::load();
    apply_injected_failure(QStringLiteral("sdkmanager"), arguments, options);
    const QString java_home = qEnvironmentVariable("JAVA_HOME");
#ifdef Q_OS_WIN
    const QString java = QStringLiteral("/bin/java.exe");
#else
    const QString java = QStringLiteral("/bin/java");
#endif
    // Only JAVA_HOME counts here; a java reachable through PATH is not enough.
    if (java_home.isEmpty() || !QFileInfo(java_home + java).isFile()) {
        err(
            QStringLiteral("ERROR: JAVA_HOME is not set and no 'java' command could be found in your PATH.\n\n"
                           "Please set the JAVA_HOME variable in your environment to match the\n"
                           "location of your Java installation.\n"));
        return 1;
    }
    QString root;
    QStringList rest;
    for (const QString& argument : arguments) {
        // mid(11) drops "--sdk_root=". The option may stand anywhere, and the last one wins.
        if (argument.startsWith(QLatin1String("--sdk_root="))) root = argument.mid(11);
        else rest << argument;
    }
    if (root.isEmpty()) {
        err(
            QStringLiteral("Error: Could not determine SDK root.\nError: Either specify it explicitly with --sdk_root= "
                           "or move this package into its expected location: <sdk>/cmdline-tools/latest/\n"));
        return 1;
    }
    if (rest == QStringList{QStringLiteral("--licenses")}) {
        // Checked here as well because accept_licenses() returns true silently for an accepted
        // root, and the two cases print different text.
        if (QFileInfo::exists(root + QStringLiteral("/licenses/android-sdk-license"))) {
            out(QStringLiteral("All SDK package licenses accepted.\n"));
            return 0;
        }
        if (!accept_licenses(root)) return 1;
        out(QStringLiteral("\nAll SDK package licenses accepted\n"));
        return 0;
    }
    // Exactly one package per run; none at all is refused too.
    if (rest.size() != 1) {
        err(QStringLiteral("Error: Unknown arguments %1\n").arg(rest.join(QLatin1Char(' '))));
        return 1;
    }
    return install(root, rest[0], options);
}

}  // namespace sim
