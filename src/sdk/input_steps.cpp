/*
 * Converts input steps between JSON recording lines, command-line words and the arguments of adb's
 * `input`. Reading runs from read_recording through parse_recording to step_of, which checks one
 * line; recording_line writes the form step_of accepts. steps_from_words builds the same steps
 * from typed words, and adb_input_commands turns steps into commands, holding a press until its
 * release and sending wheel steps through wheel_as_drag. Touches stay fractions of the display
 * until display_point makes them pixels. The state kept between calls is two constant tables,
 * built on first use.
 */
#include "input_steps.h"

#include "printable.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <cmath>

namespace veltrane {

namespace {

using Json = nlohmann::ordered_json;

QString tr(const char* text) { return QCoreApplication::translate("InputSteps", text); }

// Android's key codes for the W3C names the control service takes.
const QHash<QString, QString>& key_codes() {
    // Backspace maps to DEL and Delete to FORWARD_DEL because Android's KEYCODE_DEL erases before
    // the cursor. An entry added here is also accepted by step_of and steps_from_words, which
    // check against named_keys().
    static const QHash<QString, QString> codes{
        {QStringLiteral("GoBack"), QStringLiteral("KEYCODE_BACK")},
        {QStringLiteral("GoHome"), QStringLiteral("KEYCODE_HOME")},
        {QStringLiteral("AppSwitch"), QStringLiteral("KEYCODE_APP_SWITCH")},
        {QStringLiteral("Power"), QStringLiteral("KEYCODE_POWER")},
        {QStringLiteral("AudioVolumeUp"), QStringLiteral("KEYCODE_VOLUME_UP")},
        {QStringLiteral("AudioVolumeDown"), QStringLiteral("KEYCODE_VOLUME_DOWN")},
        {QStringLiteral("Enter"), QStringLiteral("KEYCODE_ENTER")},
        {QStringLiteral("Backspace"), QStringLiteral("KEYCODE_DEL")},
        {QStringLiteral("Delete"), QStringLiteral("KEYCODE_FORWARD_DEL")},
        {QStringLiteral("Tab"), QStringLiteral("KEYCODE_TAB")},
        {QStringLiteral("Escape"), QStringLiteral("KEYCODE_ESCAPE")},
        {QStringLiteral("ArrowUp"), QStringLiteral("KEYCODE_DPAD_UP")},
        {QStringLiteral("ArrowDown"), QStringLiteral("KEYCODE_DPAD_DOWN")},
        {QStringLiteral("ArrowLeft"), QStringLiteral("KEYCODE_DPAD_LEFT")},
        {QStringLiteral("ArrowRight"), QStringLiteral("KEYCODE_DPAD_RIGHT")},
    };
    return codes;
}

// The size counts UTF-16 units, so a character outside the basic plane, such as an emoji, has size
// 2 and is refused. An empty key fails before key[0] is read. A space counts as printable.
bool printable_key(const QString& key) { return key.size() == 1 && key[0].isPrint(); }

// For the guest's shell, which parses what adb passes: every character
// inside single quotes, a quote as '\'', and a space as input's own %s.
QString shell_text(const QString& text) {
    // For example, it's ok becomes 'it'\''s%sok': the quote closes the string, adds an escaped
    // quote and opens it again.
    QString quoted = QStringLiteral("'");
    for (const QChar character : text) {
        if (character == QLatin1Char(' ')) quoted += QStringLiteral("%s");
        else if (character == QLatin1Char('\'')) quoted += QStringLiteral("'\\''");
        else quoted += character;
    }
    return quoted + QLatin1Char('\'');
}

QString number(int value) { return QString::number(value); }

// Yields nothing for a JSON null, which is how step_of passes on a missing x or y.
std::optional<double> finite(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// Each message is a fragment that parse_recording sets into its sentence after the line number.
// When a line has several of the four members, the first in the order touch, key, text, wheel
// decides and the rest are ignored.
InputStep step_of(const Json& line) {
    if (!line.is_object()) throw VeltraneError(tr("it is not a JSON object"));
    const auto at = line.find("at_ms");
    // The type is tested before get(), which would otherwise throw the JSON library's own
    // exception, and parse_recording catches VeltraneError. A time written as 80.0 or "80" is
    // refused.
    if (at == line.end() || !at->is_number_integer() || at->get<qint64>() < 0)
        throw VeltraneError(tr("its at_ms is not a whole number of milliseconds from 0"));
    InputStep step;
    step.at_ms = at->get<qint64>();
    if (const auto touch = line.find("touch"); touch != line.end()) {
        step.kind = InputStep::Kind::Touch;
        // value() throws on anything but an object, so a touch of another type gives no x and y
        // and is refused below. The later value() calls rely on that.
        const auto x = touch->is_object() ? finite(touch->value("x", Json())) : std::nullopt;
        const auto y = touch->is_object() ? finite(touch->value("y", Json())) : std::nullopt;
        if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1) throw VeltraneError(tr("its touch has no x and y from 0 to 1"));
        step.x = *x;
        step.y = *y;
        const Json down = touch->value("down", Json());
        if (!down.is_boolean()) throw VeltraneError(tr("its touch does not say whether it is down"));
        step.down = down.get<bool>();
        // A touch without an id is finger 0, whereas `down` has no default and must be given.
        const Json id = touch->value("id", Json(0));
        if (!id.is_number_integer() || id.get<int>() < 0 || id.get<int>() > 9)
            throw VeltraneError(tr("its touch's id is not from 0 to 9"));
        step.identifier = id.get<int>();
    } else if (const auto key = line.find("key"); key != line.end()) {
        step.kind = InputStep::Kind::Key;
        // A key that is not a string becomes an empty one, which the next check refuses, being
        // neither named nor one character long.
        step.key = key->is_string() ? QString::fromStdString(key->get<std::string>()) : QString();
        if (!named_keys().contains(step.key) && !printable_key(step.key))
            throw VeltraneError(tr("its key is neither a named key nor one printable character"));
    } else if (const auto text = line.find("text"); text != line.end()) {
        step.kind = InputStep::Kind::Text;
        if (!text->is_string()) throw VeltraneError(tr("its text is not text"));
        step.text = QString::fromStdString(text->get<std::string>());
    } else if (const auto wheel = line.find("wheel"); wheel != line.end()) {
        step.kind = InputStep::Kind::Wheel;
        if (!wheel->is_number_integer()) throw VeltraneError(tr("its wheel is not a whole number"));
        step.wheel_dy = wheel->get<int>();
    } else {
        throw VeltraneError(tr("it has none of touch, key, text and wheel"));
    }
    return step;
}

}  // namespace

const QStringList& named_keys() {
    // Sorted because a QHash yields its keys in no fixed order, and steps_from_words lists them in
    // a message.
    static const QStringList keys = [] {
        QStringList names = key_codes().keys();
        names.sort();
        return names;
    }();
    return keys;
}

QByteArray recording_line(const InputStep& step) {
    // Nothing is checked here: a step out of range is written as it is and refused when read back.
    Json line{{"at_ms", step.at_ms}};
    switch (step.kind) {
        case InputStep::Kind::Touch:
            line["touch"] = Json{{"x", step.x}, {"y", step.y}, {"down", step.down}, {"id", step.identifier}};
            break;
        case InputStep::Kind::Key:
            line["key"] = step.key.toStdString();
            break;
        case InputStep::Kind::Text:
            line["text"] = step.text.toStdString();
            break;
        case InputStep::Kind::Wheel:
            line["wheel"] = step.wheel_dy;
            break;
    }
    // dump() without an indent stays on one line and escapes a line break inside a text as \n, so
    // a step never spreads over two lines.
    return QByteArray::fromStdString(line.dump()) + '\n';
}

QList<InputStep> parse_recording(const QByteArray& contents, const QString& file) {
    QList<InputStep> steps;
    int number = 0;
    for (const QByteArray& text : contents.split('\n')) {
        // Counted before blank lines are skipped, so that the number in a message matches the line
        // in the file.
        ++number;
        if (text.trimmed().isEmpty()) continue;
        // The final false turns exceptions off: bad JSON comes back as a discarded value, reported
        // below like the other errors. A carriage return left at the end by split() is whitespace
        // to the parser.
        const Json line = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        try {
            if (line.is_discarded()) throw VeltraneError(tr("it is not JSON"));
            InputStep step = step_of(line);
            // Equal times are allowed, as for the press and release of a tap, both at 0.
            if (!steps.isEmpty() && step.at_ms < steps.constLast().at_ms)
                throw VeltraneError(tr("it comes before the line above it"));
            steps << step;
        } catch (const VeltraneError& error) {
            // One bad line fails the whole recording; no partial list is returned. The file name
            // and the reason go into a single arg() call, so a %3 within the name is not taken for
            // a placeholder.
            throw VeltraneError(
                tr("Line %1 of the recording %2 cannot be played: %3.").arg(number).arg(printable(file), error.message()));
        }
    }
    return steps;
}

QList<InputStep> read_recording(const QString& path) {
    QFile recording(path);
    if (!recording.open(QIODevice::ReadOnly))
        throw VeltraneError(
            tr("The recording %1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), recording.errorString()));
    return parse_recording(recording.readAll(), QFileInfo(path).fileName());
}

QPoint display_point(const InputStep& step, QSize display) {
    const auto place = [](double fraction, int size) {
        // On a width of 1080, 0.5 gives 540, while 1.0 gives 1080 and is clamped to the last
        // pixel, 1079. The inner max keeps the upper bound from falling below the lower one for an
        // empty display, where std::clamp would be undefined.
        return std::clamp(int(std::lround(fraction * size)), 0, std::max(size - 1, 0));
    };
    return {place(step.x, display.width()), place(step.y, display.height())};
}

QList<InputStep> wheel_as_drag(const InputStep& wheel) {
    InputStep from;
    from.at_ms = wheel.at_ms;
    from.x = 0.5;
    from.y = 0.5;
    from.down = true;
    InputStep to = from;
    to.at_ms = wheel.at_ms + 100;
    // One click of 120 ends at 0.6 and -120 at 0.4; from five clicks on, the drag stops at the
    // edge. The cast keeps the fraction, so that 60 gives 0.55.
    to.y = std::clamp(0.5 + double(wheel.wheel_dy) / 120 / 10, 0.0, 1.0);
    to.down = false;
    // A move to the end point while still pressed, at the same time as the release.
    // adb_input_commands passes over it, since it already holds the press.
    InputStep moved = to;
    moved.down = true;
    return {from, moved, to};
}

QList<QStringList> adb_input_commands(const QList<InputStep>& steps, QSize display) {
    QList<QStringList> commands;
    std::optional<InputStep> pressed;
    for (const InputStep& step : steps) {
        switch (step.kind) {
            case InputStep::Kind::Touch: {
                if (step.down) {
                    // A further down during a touch is a move. The first press is kept, so the
                    // swipe starts there and runs straight to the release.
                    if (!pressed) pressed = step;
                    break;
                }
                // A release with no press before it sends nothing.
                if (!pressed) break;
                const QPoint from = display_point(*pressed, display), to = display_point(step, display);
                // Pixels are compared, not fractions, so a movement too small to reach another
                // pixel is still a tap. A tap carries no duration, however long the press lasted.
                if (from == to) {
                    commands << QStringList{QStringLiteral("tap"), number(from.x()), number(from.y())};
                } else {
                    // Pressed at 100 and released at 400 gives 300; both in the same millisecond
                    // gives 1 instead of 0.
                    const qint64 duration = std::max<qint64>(step.at_ms - pressed->at_ms, 1);
                    commands << QStringList{QStringLiteral("swipe"), number(from.x()), number(from.y()),
                                            number(to.x()),          number(to.y()),   QString::number(duration)};
                }
                pressed.reset();
                break;
            }
            case InputStep::Kind::Key:
                if (key_codes().contains(step.key))
                    commands << QStringList{QStringLiteral("keyevent"), key_codes().value(step.key)};
                else commands << QStringList{QStringLiteral("text"), shell_text(step.key)};
                break;
            case InputStep::Kind::Text:
                if (!step.text.isEmpty()) commands << QStringList{QStringLiteral("text"), shell_text(step.text)};
                break;
            case InputStep::Kind::Wheel:
                // The nested call ends there, as wheel_as_drag returns touches alone. It has its
                // own `pressed`, so a touch held here is left as it was. On 1080×2400 one click
                // gives swipe 540 1200 540 1440 100.
                commands += adb_input_commands(wheel_as_drag(step), display);
                break;
        }
    }
    return commands;
}

QList<InputStep> steps_from_words(const QStringList& words, bool relative, QSize display) {
    const QString usage = tr("Give tap X Y, swipe X1 Y1 X2 Y2 [MS], text STRING or key KEY.");
    if (words.isEmpty()) throw VeltraneError(usage);
    const QString& action = words[0];
    const auto coordinate = [&](int index, int size) {
        bool ok = false;
        const double value = words.value(index).toDouble(&ok);
        // On a width of 1080 the pixels are 0 to 1079. A size of 0 gives -1, so every pixel is
        // refused.
        const double most = relative ? 1 : size - 1;
        if (!ok || !std::isfinite(value) || value < 0 || value > most)
            throw VeltraneError(relative ? tr("%1 is no fraction of the screen from 0 to 1.").arg(printable(words.value(index)))
                                         : tr("%1 is no pixel of the screen, which is %2×%3.")
                                               .arg(printable(words.value(index)))
                                               .arg(display.width())
                                               .arg(display.height()));
        // Divided by the size, not by size - 1, because display_point multiplies by the size: 540
        // of 1080 becomes 0.5 and then 540 again.
        return relative ? value : value / std::max(size, 1);
    };
    const auto touch = [](qint64 at, double x, double y, bool down) {
        InputStep step;
        step.at_ms = at;
        step.x = x;
        step.y = y;
        step.down = down;
        return step;
    };
    if (action == QLatin1String("tap") && words.size() == 3) {
        const double x = coordinate(1, display.width()), y = coordinate(2, display.height());
        // Same place and same time, which adb_input_commands turns into a tap.
        return {touch(0, x, y, true), touch(0, x, y, false)};
    }
    if (action == QLatin1String("swipe") && (words.size() == 5 || words.size() == 6)) {
        bool ok = true;
        // Without a sixth word `ok` keeps its initial true and the swipe lasts 300 ms.
        const qint64 duration = words.size() == 6 ? words[5].toLongLong(&ok) : 300;
        if (!ok || duration < 1 || duration > 60000)
            throw VeltraneError(tr("A swipe lasts 1 to 60000 milliseconds, not %1.").arg(printable(words.value(5))));
        return {touch(0, coordinate(1, display.width()), coordinate(2, display.height()), true),
                touch(duration, coordinate(3, display.width()), coordinate(4, display.height()), false)};
    }
    // The string must be a single word: an unquoted text with spaces arrives as several and ends
    // in the usage message.
    if (action == QLatin1String("text") && words.size() == 2) {
        InputStep step;
        step.kind = InputStep::Kind::Text;
        step.text = words[1];
        return {step};
    }
    if (action == QLatin1String("key") && words.size() == 2) {
        if (!named_keys().contains(words[1]) && !printable_key(words[1]))
            throw VeltraneError(tr("%1 is no key; keys are %2, or one printable character.")
                                    .arg(printable(words[1]), named_keys().join(QStringLiteral(", "))));
        InputStep step;
        step.kind = InputStep::Kind::Key;
        step.key = words[1];
        return {step};
    }
    // Reached by an unknown action and by a known one with the wrong number of words.
    throw VeltraneError(usage);
}

}  // namespace veltrane
