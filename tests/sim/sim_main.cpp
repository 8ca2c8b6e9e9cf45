// One binary for the simulated emulator, avdmanager and sdkmanager: it acts
// by the name it is started under; under its own name it lays out SDKs and
// demo fleets. adb is android_sim_adb beside it.
#include "sim_state.h"
#include "sim_tools.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace sim {

void out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void err(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace sim

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString program = QString::fromLocal8Bit(argv[0]);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString tool = QFileInfo(program).fileName();
    if (qEnvironmentVariableIsSet("VELTRANE_SIM_STATE")) sim::log_start(tool, sim::Options::load());
    if (tool == QLatin1String("emulator")) return sim::emulator_main(program, arguments);
    if (tool == QLatin1String("qemu-system-x86_64")) return sim::engine_main(program, arguments);
    if (tool == QLatin1String("avdmanager")) return sim::avdmanager_main(program, arguments);
    if (tool == QLatin1String("sdkmanager")) return sim::sdkmanager_main(arguments);
    return sim::helper_main(program, arguments);
}
