// The input a simulated guest was given, through the control service or
// adb's "input" command, kept as a log that tests read and that the
// guest's screen is drawn from: STATE/input/emulator-PORT.log, begun
// afresh when the emulator starts. One line per event, its fields as
// NAME=VALUE after a word that names it:
//   touch x=540 y=1200 pressure=1 id=0      (display pixels; pressure 0 ends the touch)
//   key key=GoBack type=keypress            (a W3C key value: GoBack, GoHome, AppSwitch, Power, "a", …)
//   key code=30 codetype=Usb type=keydown   (a key code instead of a key value)
//   text "hello world"                      (typed as key presses)
//   clipboard "copied text"
//   gps lat=52.52 lon=13.405 alt=34
//   wheel dx=0 dy=-120
// Texts, and key values with a space, quote, backslash or "=", are quoted,
// with \" \\ \n \r \t and \xHH inside. An event that came through adb
// ends with " via=adb".
#pragma once

#include "adb_state.h"

#include <string>
#include <vector>

namespace sim_adb {

fs::path input_log_path(int console_port);
void begin_input_log(int console_port);
void log_input(int console_port, const std::string& line);

std::string in_quotes(const std::string& text);
// A key value as the log writes it: quoted only where it has to be.
std::string key_value(const std::string& key);

// What the screen shows of the input so far.
struct GuestScreen {
    struct Mark {
        int x = 0, y = 0;
    };
    std::vector<Mark> marks;      // where touches landed, the latest last
    std::string typed;            // what was typed since the last Home
    std::string last_navigation;  // GoBack, GoHome or AppSwitch: its button is lit
};
GuestScreen replay_input(int console_port);

// The log's size: it only grows while the emulator runs, so a screen that
// was drawn at one size is the same at that size.
long long input_log_size(int console_port);

}  // namespace sim_adb
