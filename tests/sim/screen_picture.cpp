#include "screen_picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sim_adb {

namespace {

// The screen is laid out on a display of this size and stretched to the
// AVD's own.
constexpr int kWidth = 270, kHeight = 480;

struct Colour {
    std::uint8_t red, green, blue;
};

// Letters of 3 by 5 dots, rows apart: enough for AVD names and a clock.
const std::map<char, const char*>& glyphs() {
    static const std::map<char, const char*> table{
        {'0', "### #.# #.# #.# ###"}, {'1', ".#. ##. .#. .#. ###"}, {'2', "### ..# ### #.. ###"}, {'3', "### ..# ### ..# ###"},
        {'4', "#.# #.# ### ..# ..#"}, {'5', "### #.. ### ..# ###"}, {'6', "### #.. ### #.# ###"}, {'7', "### ..# ..# ..# ..#"},
        {'8', "### #.# ### #.# ###"}, {'9', "### #.# ### ..# ###"}, {'A', ".#. #.# ### #.# #.#"}, {'B', "##. #.# ##. #.# ##."},
        {'C', "### #.. #.. #.. ###"}, {'D', "##. #.# #.# #.# ##."}, {'E', "### #.. ##. #.. ###"}, {'F', "### #.. ##. #.. #.."},
        {'G', "### #.. #.# #.# ###"}, {'H', "#.# #.# ### #.# #.#"}, {'I', "### .#. .#. .#. ###"}, {'J', "..# ..# ..# #.# ###"},
        {'K', "#.# #.# ##. #.# #.#"}, {'L', "#.. #.. #.. #.. ###"}, {'M', "#.# ### ### #.# #.#"}, {'N', "##. #.# #.# #.# #.#"},
        {'O', "### #.# #.# #.# ###"}, {'P', "### #.# ### #.. #.."}, {'Q', "### #.# #.# ### ..#"}, {'R', "##. #.# ##. #.# #.#"},
        {'S', "### #.. ### ..# ###"}, {'T', "### .#. .#. .#. .#."}, {'U', "#.# #.# #.# #.# ###"}, {'V', "#.# #.# #.# #.# .#."},
        {'W', "#.# #.# ### ### #.#"}, {'X', "#.# #.# .#. #.# #.#"}, {'Y', "#.# #.# .#. .#. .#."}, {'Z', "### ..# .#. #.. ###"},
        {'_', "... ... ... ... ###"}, {'-', "... ... ### ... ..."}, {':', "... .#. ... .#. ..."}, {'.', "... ... ... ... .#."},
    };
    return table;
}

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

    // In display pixels.
    void fill(int left, int top, int width, int height, Colour colour) {
        for (int y = std::max(top, 0); y < std::min(top + height, height_); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, width_); ++x)
                pixels_[std::size_t(y) * width_ + x] = colour;
    }

    // In the layout's pixels, stretched to the display.
    void fill_laid_out(int left, int top, int width, int height, Colour colour) {
        const int x = across(left), y = down(top);
        fill(x, y, std::max(across(left + width) - x, 1), std::max(down(top + height) - y, 1), colour);
    }

    // Text centred on the layout's row at `top`, each dot `scale` layout pixels square.
    void text(const std::string& words, int top, int scale, Colour colour) {
        const int dot = std::max(1, scale * std::min(width_ * kHeight, height_ * kWidth) / (kWidth * kHeight));
        const int advance = 4 * dot;
        int left = (width_ - int(words.size()) * advance + dot) / 2;
        for (const char letter : words) {
            const auto found = glyphs().find(char(std::toupper(static_cast<unsigned char>(letter))));
            if (found != glyphs().end()) {
                const std::string dots = found->second;  // "### #.# …": rows of 3, a space after each
                for (std::size_t at = 0; at < dots.size(); ++at)
                    if (dots[at] == '#') fill(left + int(at % 4) * dot, down(top) + int(at / 4) * dot, dot, dot, colour);
            }
            left += advance;
        }
    }

    // How many letters of `scale` fit across, with a margin of `margin` layout pixels each side.
    int letters_across(int scale, int margin) const {
        const int dot = std::max(1, scale * std::min(width_ * kHeight, height_ * kWidth) / (kWidth * kHeight));
        return std::max(0, (width_ - 2 * across(margin)) / (4 * dot));
    }

    Frame frame() const {
        Frame frame{width_, height_, {}};
        frame.rgb.reserve(pixels_.size() * 3);
        for (const Colour& pixel : pixels_) {
            frame.rgb += char(pixel.red);
            frame.rgb += char(pixel.green);
            frame.rgb += char(pixel.blue);
        }
        return frame;
    }

private:
    int across(int x) const { return x * width_ / kWidth; }
    int down(int y) const { return y * height_ / kHeight; }

    int width_, height_;
    std::vector<Colour> pixels_;
};

std::string big_endian(std::uint32_t value) {
    return {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff), char(value & 0xff)};
}

std::string chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return big_endian(std::uint32_t(data.size())) + typed + big_endian(std::uint32_t(crc));
}

std::string deflated(const std::string& bytes) {
    uLongf size = ::compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    ::compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                6);
    packed.resize(size);
    return packed;
}

std::string png(int width, int height, const std::string& packed_rows) {
    const std::string header =
        big_endian(std::uint32_t(width)) + big_endian(std::uint32_t(height)) + std::string{8, 2, 0, 0, 0};  // 8-bit RGB
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed_rows) + chunk("IEND", {});
}

// The same row `height` times, deflated a row at a time: the rows whole
// would take 100 MB for a 5790 by 5790 picture.
std::string deflated_rows(const std::string& row, int height) {
    z_stream stream{};
    ::deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string packed;
    char out[65536];
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            ::deflate(&stream, flush);
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    ::deflateEnd(&stream);
    return packed;
}

std::string two_digits(long long value) { return std::string{char('0' + value / 10), char('0' + value % 10)}; }

}  // namespace

Display display_of(const std::string& avd_folder) {
    const Values config = read_ini(fs::path(avd_folder) / "config.ini");
    const auto number = [&](const char* key, int fallback) {
        const auto found = config.find(key);
        const int value = found == config.end() ? 0 : std::atoi(found->second.c_str());
        return value > 0 ? value : fallback;
    };
    return {number("hw.lcd.width", kWidth), number("hw.lcd.height", kHeight), number("hw.lcd.density", 120)};
}

Frame screen_frame(const std::string& avd_name, const Display& display, const GuestScreen& screen, long long now_seconds) {
    const std::uint32_t hash = ::crc32(0, reinterpret_cast<const Bytef*>(avd_name.data()), uInt(avd_name.size()));
    const Colour background{std::uint8_t(40 + hash % 160), std::uint8_t(40 + (hash >> 8) % 160),
                            std::uint8_t(40 + (hash >> 16) % 160)};
    const Colour white{255, 255, 255}, dark{20, 20, 28}, field{235, 235, 240}, unlit{90, 90, 100}, mark{255, 0, 255};
    Canvas canvas(display.width, display.height);
    canvas.fill(0, 0, display.width, display.height, background);
    // The status bar with the clock, as a phone shows it.
    canvas.fill_laid_out(0, 0, kWidth, 28, dark);
    const long long day_seconds = now_seconds % 86400;
    canvas.text(two_digits(day_seconds / 3600) + ":" + two_digits(day_seconds / 60 % 60) + ":" + two_digits(day_seconds % 60), 7,
                3, white);
    const int scale = std::clamp(int(250 / (std::max<std::size_t>(avd_name.size(), 1) * 4)), 1, 5);
    canvas.text(avd_name, 120, scale, white);
    // What was typed, its end where it does not fit.
    canvas.fill_laid_out(15, 170, kWidth - 30, 30, field);
    const std::size_t fits = std::size_t(canvas.letters_across(3, 20));
    canvas.text(screen.typed.size() > fits ? screen.typed.substr(screen.typed.size() - fits) : screen.typed, 178, 3, dark);
    // A row of app icons that differs by device, and a bar that grows with the seconds.
    for (int icon = 0; icon < 4; ++icon) {
        const std::uint32_t shade = hash >> (icon * 6);
        canvas.fill_laid_out(25 + icon * 60, 260, 40, 40,
                             Colour{std::uint8_t(shade * 7), std::uint8_t(shade * 13), std::uint8_t(shade * 3)});
    }
    canvas.fill_laid_out(25, 360, 220, 12, dark);
    canvas.fill_laid_out(25, 360, int(220 * (day_seconds % 60 + 1) / 60), 12, white);
    // The navigation bar: Back, Home and the app switcher, the last one pressed lit.
    canvas.fill_laid_out(0, kHeight - 36, kWidth, 36, dark);
    const char* buttons[] = {"GoBack", "GoHome", "AppSwitch"};
    for (int button = 0; button < 3; ++button)
        canvas.fill_laid_out(60 + button * 68, kHeight - 25, 14, 14, screen.last_navigation == buttons[button] ? white : unlit);
    // A mark where each touch landed, on top of all.
    const int side = std::max(5, display.width / 45);
    for (const GuestScreen::Mark& touch : screen.marks) canvas.fill(touch.x - side / 2, touch.y - side / 2, side, side, mark);
    return canvas.frame();
}

Frame scaled_to_fit(const Frame& frame, int width, int height) {
    const double factor =
        std::min({width > 0 ? double(width) / frame.width : 1.0, height > 0 ? double(height) / frame.height : 1.0, 1.0});
    Frame scaled{std::max(1, int(frame.width * factor)), std::max(1, int(frame.height * factor)), {}};
    if (scaled.width == frame.width && scaled.height == frame.height) return frame;
    scaled.rgb.reserve(std::size_t(scaled.width) * scaled.height * 3);
    for (int y = 0; y < scaled.height; ++y) {
        const std::size_t row = std::size_t(y) * frame.height / scaled.height * frame.width;
        for (int x = 0; x < scaled.width; ++x)
            scaled.rgb.append(frame.rgb, (row + std::size_t(x) * frame.width / scaled.width) * 3, 3);
    }
    return scaled;
}

std::string png_of(const Frame& frame) {
    std::string rows;
    rows.reserve(std::size_t(frame.height) * (1 + 3 * std::size_t(frame.width)));
    for (int y = 0; y < frame.height; ++y) {
        rows += '\0';  // no filter
        rows.append(frame.rgb, std::size_t(y) * frame.width * 3, std::size_t(frame.width) * 3);
    }
    return png(frame.width, frame.height, deflated(rows));
}

std::string plain_picture(int width, int height) {
    // Made once for each size: the server answers every request in a thread of its own.
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::string> made;
    const std::lock_guard lock(mutex);
    std::string& picture = made[{width, height}];
    if (picture.empty()) {
        std::string row(1 + 3 * std::size_t(width), char(0x3c));
        row[0] = '\0';  // no filter
        picture = png(width, height, deflated_rows(row, height));
    }
    return picture;
}

}  // namespace sim_adb
