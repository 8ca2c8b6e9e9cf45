// What the simulated guest's screen shows, as "screencap -p" gives it: a
// PNG of a phone-sized screen with the AVD's name and the time, in colours
// of its own, so that two devices and two moments give different pictures.
#pragma once

#include <string>

namespace sim_adb {

// The PNG file's bytes; `now_seconds` since the epoch sets the clock drawn.
std::string screen_picture(const std::string& avd_name, long long now_seconds);

// A PNG of `width` by `height` pixels of one colour, packed as tight as
// zlib packs (a 5790 by 5790 one is about 110 KB): what a hostile guest sends.
std::string plain_picture(int width, int height);

}  // namespace sim_adb
