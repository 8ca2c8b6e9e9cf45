// setup --accept-licenses: a private Android SDK, as the window's one-time setup installs it.
#include "commands.h"
#include "install_android.h"
#include "output.h"
#include "system.h"

#include <cstdio>

namespace veltrane::cli {

namespace {

// One line of progress: redrawn in place on a terminal, plain lines otherwise.
class SetupLine {
public:
    void operator()(const SetupProgress& progress) {
        const auto done = progress.percent_done();
        const QString line =
            progress.item + QStringLiteral(": ") + progress.detail + (done ? QStringLiteral(" %1%").arg(*done) : QString());
        if (terminal_) std::fputs(qUtf8Printable(QLatin1Char('\r') + line.leftJustified(std::max(width_, line.size()))), stderr);
        else std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stderr);
        width_ = line.size();
        std::fflush(stderr);
    }
    ~SetupLine() {
        if (width_ > 0 && terminal_) std::fputs("\n", stderr);
    }

private:
    const bool terminal_ = platform::standard_error_is_terminal();
    qsizetype width_ = 0;
};

}  // namespace

int setup_command(const CommandArguments& given) {
    if (!given.has("accept-licenses")) {
        const QString terms = Cli::tr(
                                  "Setup installs Android SDK packages under the Android SDK license terms:\n  %1\n"
                                  "Read them, then run: veltrane-cli setup --accept-licenses\n")
                                  .arg(QString::fromUtf8(kAndroidTerms));
        if (given.json) fail(terms.trimmed(), true);
        else print(terms);
        return 2;
    }
    InstalledSdk installed;
    {
        SetupLine line;
        installed = install_android(std::ref(line));
    }
    if (given.json) print_json({{"sdk", installed.sdk.toStdString()}, {"note", installed.note.toStdString()}});
    else print(Cli::tr("The Android SDK is installed in %1.\n").arg(installed.sdk));
    if (!installed.note.isEmpty()) warn(installed.note);
    return 0;
}

}  // namespace veltrane::cli
