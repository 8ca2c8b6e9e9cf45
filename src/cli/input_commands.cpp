// input NAME…|--all ACTION… and replay FILE NAME…|--all: touches, keys and
// text for running devices' guests, one action or a recording.
#include "chosen_devices.h"
#include "commands.h"
#include "device_control.h"
#include "input_steps.h"
#include "veltrane_error.h"

namespace veltrane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Guests asked at once: each waits on its own emulator.
constexpr int kDevicesAtOnce = 20;
// These words also mark where the names end on the command line, so an AVD called `tap` cannot be
// named to input.
const QStringList kActions{QStringLiteral("tap"), QStringLiteral("swipe"), QStringLiteral("text"), QStringLiteral("key")};

// A fast speed still leaves each step its order.
double checked_speed(const std::optional<QString>& text) {
    // Without --speed a recording plays at speed 1.
    if (!text) return 1;
    bool ok = false;
    const double speed = text->toDouble(&ok);
    if (!ok || !(speed >= 0.1 && speed <= 100)) throw UsageError{Cli::tr("--speed takes a number from 0.1 to 100.")};
    return speed;
}

// Tells the user which way the input went, as the control object reports it.
QString path_note(const DeviceControl& control) {
    return control.through_service() ? Cli::tr("through its control service") : Cli::tr("through adb");
}

}  // namespace

// Splits the words at the first action word. For `input A B tap 10 20` the split is at index 2: A
// and B are the names, and `tap 10 20` is the action.
int input_command(Invocation& run) {
    const auto action =
        std::find_if(run.words.begin(), run.words.end(), [](const QString& word) { return kActions.contains(word); });
    if (action == run.words.end())
        throw UsageError{Cli::tr("Give tap X Y, swipe X1 Y1 X2 Y2 [MS], text STRING or key KEY after the names.")};
    // The action word stays at the front, so action_words[0] is safe to read in the message below.
    const QStringList action_words = run.words.mid(action - run.words.begin());
    const FleetNow fleet(run.sdk);
    const QStringList names =
        chosen_names(run, run.words.mid(0, action - run.words.begin()), [&] { return online_names(fleet); });
    // The check below builds the steps for a 1 by 1 display and drops them; it runs for the error
    // it may throw.
    const bool relative = run.has("relative");
    // Fractions are checked before any device is asked.
    if (relative) steps_from_words(action_words, true, QSize(1, 1));
    return act_on(
        run, names, Cli::tr("Sending input to"), Cli::tr("Sent input to"),
        [&](const QString& name) {
            DeviceControl control(run.sdk, name, serial_of(fleet, name));
            // Steps are built anew for each device, because a fraction lands on different pixels
            // on displays of different sizes.
            for (const InputStep& step : steps_from_words(action_words, relative, control.display())) control.send(step);
            return Done{Cli::tr("Sent %1 to %2 %3.").arg(action_words[0], name, path_note(control)),
                        Json{{"name", name.toStdString()}, {"through_service", control.through_service()}}};
        },
        at_once(kDevicesAtOnce));
}

// The recording is read and the speed checked once, before the fleet is looked at, so a bad file
// or speed stops the command before any device gets input.
int replay_command(Invocation& run) {
    const QString file = run.words[0];
    const QList<InputStep> steps = read_recording(file);
    const double speed = checked_speed(run.value("speed"));
    const FleetNow fleet(run.sdk);
    const QStringList names = chosen_names(run, run.words.mid(1), [&] { return online_names(fleet); });
    return act_on(
        run, names, Cli::tr("Replaying on"), Cli::tr("Replayed on"),
        [&](const QString& name) {
            // Each device has its own control object, while the steps are shared by reference and
            // only read. They outlive the work because act_on returns before this function does.
            DeviceControl control(run.sdk, name, serial_of(fleet, name));
            control.play(steps, speed);
            return Done{
                Cli::tr("Replayed %1 steps on %2 %3.").arg(steps.size()).arg(name, path_note(control)),
                Json{{"name", name.toStdString()}, {"steps", steps.size()}, {"through_service", control.through_service()}}};
        },
        at_once(kDevicesAtOnce));
}

}  // namespace veltrane::cli
