#include "screen_picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sim_adb {

namespace {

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
    Canvas() : pixels_(std::size_t(kWidth) * kHeight) {}

    void fill(int left, int top, int width, int height, Colour colour) {
        for (int y = std::max(top, 0); y < std::min(top + height, kHeight); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, kWidth); ++x)
                pixels_[std::size_t(y) * kWidth + x] = colour;
    }

    // Text centred on the row at `top`, each dot `scale` pixels square.
    void text(const std::string& words, int top, int scale, Colour colour) {
        const int advance = 4 * scale;
        int left = (kWidth - int(words.size()) * advance + scale) / 2;
        for (const char letter : words) {
            const auto found = glyphs().find(char(std::toupper(static_cast<unsigned char>(letter))));
            if (found != glyphs().end()) {
                const std::string dots = found->second;  // "### #.# …": rows of 3, a space after each
                for (std::size_t dot = 0; dot < dots.size(); ++dot)
                    if (dots[dot] == '#') fill(left + int(dot % 4) * scale, top + int(dot / 4) * scale, scale, scale, colour);
            }
            left += advance;
        }
    }

    // Rows of RGB, each after its filter byte (none).
    std::string rows() const {
        std::string bytes;
        bytes.reserve(std::size_t(kHeight) * (1 + 3 * kWidth));
        for (int y = 0; y < kHeight; ++y) {
            bytes += '\0';
            for (int x = 0; x < kWidth; ++x) {
                const Colour& pixel = pixels_[std::size_t(y) * kWidth + x];
                bytes += char(pixel.red);
                bytes += char(pixel.green);
                bytes += char(pixel.blue);
            }
        }
        return bytes;
    }

private:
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

std::string screen_picture(const std::string& avd_name, long long now_seconds) {
    const std::uint32_t hash = ::crc32(0, reinterpret_cast<const Bytef*>(avd_name.data()), uInt(avd_name.size()));
    const Colour background{std::uint8_t(40 + hash % 160), std::uint8_t(40 + (hash >> 8) % 160),
                            std::uint8_t(40 + (hash >> 16) % 160)};
    const Colour white{255, 255, 255}, dark{20, 20, 28};
    Canvas canvas;
    canvas.fill(0, 0, kWidth, kHeight, background);
    // The status bar with the clock, as a phone shows it.
    canvas.fill(0, 0, kWidth, 28, dark);
    const long long day_seconds = now_seconds % 86400;
    canvas.text(two_digits(day_seconds / 3600) + ":" + two_digits(day_seconds / 60 % 60) + ":" + two_digits(day_seconds % 60), 7,
                3, white);
    const int scale = std::clamp(int(250 / (std::max<std::size_t>(avd_name.size(), 1) * 4)), 1, 5);
    canvas.text(avd_name, 120, scale, white);
    // A row of app icons that differs by device, and a bar that grows with the seconds.
    for (int icon = 0; icon < 4; ++icon) {
        const std::uint32_t shade = hash >> (icon * 6);
        canvas.fill(25 + icon * 60, 260, 40, 40,
                    Colour{std::uint8_t(shade * 7), std::uint8_t(shade * 13), std::uint8_t(shade * 3)});
    }
    canvas.fill(25, 360, 220, 12, dark);
    canvas.fill(25, 360, int(220 * (day_seconds % 60 + 1) / 60), 12, white);
    canvas.fill(0, kHeight - 36, kWidth, 36, dark);
    return png(kWidth, kHeight, deflated(canvas.rows()));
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
