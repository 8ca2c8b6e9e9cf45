// What the simulated guest's screen shows: the AVD's name and the time, in
// colours of its own, so that two devices and two moments give different
// pictures, and what its input left there (guest_input.h): a mark where
// each touch landed, the text typed, the navigation button last pressed.
#pragma once

#include "guest_input.h"

#include <string>

namespace sim_adb {

struct Display {
    int width = 0, height = 0, density = 0;
};
// The AVD's hw.lcd.width, hw.lcd.height and hw.lcd.density, each 270 by
// 480 at 120 dpi where its config.ini has none.
Display display_of(const std::string& avd_folder);

// A picture whose rows run top to bottom, 3 bytes (RGB) a pixel.
struct Frame {
    int width = 0, height = 0;
    std::string rgb;
};

// The screen at the display's size; `now_seconds` since the epoch sets the clock drawn.
Frame screen_frame(const std::string& avd_name, const Display& display, const GuestScreen& screen, long long now_seconds);
// The frame shrunk to fit within width by height (0: the frame's own),
// keeping its shape; never larger than it is.
Frame scaled_to_fit(const Frame& frame, int width, int height);
// The PNG file's bytes, as "screencap -p" gives them.
std::string png_of(const Frame& frame);

// A PNG of `width` by `height` pixels of one colour, packed as tight as
// zlib packs (a 5790 by 5790 one is about 110 KB): what a hostile guest sends.
std::string plain_picture(int width, int height);

}  // namespace sim_adb
