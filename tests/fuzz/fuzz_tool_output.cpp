// Every parser of tool output and every framing of adb's server and the
// emulator console, on any bytes: the first byte picks the reader, the rest
// is what the tool printed or the peer sent. None may crash or hang; the
// framings may only raise VeltraneError.
#include "adb_wire.h"
#include "console_wire.h"
#include "adb_listing.h"
#include "parsers.h"
#include "veltrane_error.h"

#include <QString>

#include <cstdint>

namespace {

// The bytes as a peer that sends them in pieces of up to 7 and closes.
veltrane::WireInput peer(const QByteArray& bytes) {
    return veltrane::WireInput(
        [bytes, at = qsizetype(0)](QByteArray& into) mutable {
            if (at >= bytes.size()) return false;
            into += bytes.mid(at, 7);
            at += 7;
            return true;
        },
        QStringLiteral("Peer"), QStringLiteral("request"));
}

void frames(const QByteArray& bytes, bool console) {
    auto input = peer(bytes);
    try {
        if (console) {
            veltrane::console_wire::asks_for_token(veltrane::console_wire::reply(input));
            veltrane::console_wire::avd_name(veltrane::console_wire::reply_or_close(input));
        } else if (!veltrane::adb_wire::status(input)) {
            veltrane::adb_wire::length_prefixed(input);
            veltrane::adb_wire::shell_v2(input);
        }
    } catch (const veltrane::VeltraneError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 11) {
        case 0:
            veltrane::listed_emulators(text);
            break;
        case 1:
            frames(bytes, true);
            break;
        case 2:
            veltrane::private_addresses(text);
            break;
        case 3:
            veltrane::guest_mac(text);
            break;
        case 4:
            veltrane::listed_avd_names(text);
            break;
        case 5:
            veltrane::device_profiles(text);
            break;
        case 6:
            veltrane::ini_avd_path(text);
            break;
        case 7:
            veltrane::avd_config(text);
            break;
        case 8:
            veltrane::progress_percent(text);
            break;
        case 9:
            veltrane::without_daemon_notices(text);
            break;
        case 10:
            frames(bytes, false);
            break;
    }
    return 0;
}
