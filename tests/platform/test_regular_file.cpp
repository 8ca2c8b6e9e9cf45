// Files opened only when they are regular files, without ever waiting:
// natively and, cross-built, under wine.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN

// Before the standard headers: through mingw's pthread.h they include
// <process.h>, which finds the platform layer's on the include path and
// must find it already read.
#include "processes.h"
#include "regular_file.h"

#include <doctest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using veltrane::platform::RegularFile;

namespace {

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder of the test's own, under the system's temporary folder.
fs::path scratch() {
    const fs::path folder = fs::temp_directory_path() / "veltrane-regular-file-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}  // namespace

TEST_CASE("a regular file is read within bounds") {
    const fs::path file = scratch() / u8"log ä.txt";
    std::ofstream(file, std::ios::binary) << "0123456789";
    RegularFile opened(utf8(file));
    REQUIRE(opened.problem() == RegularFile::Problem::None);
    CHECK(opened.size() == 10);
    CHECK(opened.read_at(2, 3) == "234");
    CHECK(opened.read_at(8, 100) == "89");
    CHECK(opened.read_at(20, 5).empty());
    CHECK(opened.error().empty());
}

TEST_CASE("what is no regular file is refused before a byte is read") {
    const fs::path folder = scratch();
    CHECK(RegularFile(utf8(folder / "none.json")).problem() == RegularFile::Problem::Missing);
    CHECK(RegularFile(utf8(folder / "none" / "deeper.json")).problem() == RegularFile::Problem::Missing);
    CHECK(RegularFile(utf8(folder)).problem() == RegularFile::Problem::NotAFile);
#ifndef _WIN32
    // A FIFO with no writer: opening it the usual way would wait for ever.
    const fs::path fifo = folder / "emulators.json";
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    CHECK(RegularFile(utf8(fifo)).problem() == RegularFile::Problem::NotAFile);
    const fs::path zero = folder / "Lab_01.log";
    fs::create_symlink("/dev/zero", zero);
    CHECK(RegularFile(utf8(zero)).problem() == RegularFile::Problem::NotAFile);
#endif
}
