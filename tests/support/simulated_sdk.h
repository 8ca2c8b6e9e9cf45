// A simulated Android SDK in a test's isolated folder, with its tools'
// shared state, AVDs and emulators.
#pragma once

#include "sim_layout.h"
#include "test_support.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace test_support {

class SimulatedSdk {
public:
    explicit SimulatedSdk(const IsolatedEnvironment& environment, const sim::SdkLayout& layout = sim::SdkLayout(),
                          const QString& relative_root = QStringLiteral("sdk"));
    ~SimulatedSdk();  // ends its adb server and every emulator still running in this state
    SimulatedSdk(const SimulatedSdk&) = delete;
    SimulatedSdk& operator=(const SimulatedSdk&) = delete;

    QString root() const { return root_; }
    QString state() const { return state_; }
    QString avd_home() const { return avd_home_; }
    QString tool(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }

    void add_avd(const QString& name, const QString& image = sim::PLAY_IMAGE,
                 const QMap<QString, QString>& extra_config = {}) const;
    void set_option(const QString& key, const QString& value) const;
    // An option of one AVD ("sim.KEY" in its config.ini), read at its next request.
    void set_avd_option(const QString& name, const QString& key, const QString& value) const;

    // Starts an emulator as a child of the test on the first free port pair
    // from `port`, with the extra options given; returns its console port
    // once it runs, or 0 when it does not within 20 s.
    int start_emulator(const QString& name, int port = 5554, const QStringList& options = {}) const;
    // Serial of every emulator whose record says it runs, by AVD name.
    QMap<QString, QString> running() const;
    // Each recorded am / monkey call: serial, AVD name, then the arguments.
    QList<QStringList> launches() const;
    // Each emulator command line that started an AVD, its arguments.
    QList<QStringList> emulator_starts() const;
    // Each APK installed: serial, AVD name, file.
    QList<QStringList> installs() const;

private:
    QString root_, state_, avd_home_;
};

// The log Veltrane keeps for an emulator it started, read once the
// emulator has reached its console (it writes a moment after its start was
// accepted), or after 10 s.
QByteArray started_emulator_log(const IsolatedEnvironment& environment, const QString& name);

// The first even port P from 5554 with P and P+1 free on 127.0.0.1.
int free_console_port(int from = 5554);

// Ends the named emulator's engine, the process that runs the guest, from
// outside, as a crash or a closed window would.
void kill_emulator(const QString& name);

}  // namespace test_support
