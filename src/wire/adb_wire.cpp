#include "adb_wire.h"

#include "veltrane_error.h"

#include <QCoreApplication>

#include <algorithm>

namespace veltrane::adb_wire {

namespace {

// The texts of this file, for Qt's translation tools.
struct AdbWire {
    Q_DECLARE_TR_FUNCTIONS(AdbWire)
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

qsizetype hex_length(WireInput& input) {
    const QByteArray digits = input.take(4);
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit))
        throw VeltraneError(input.sentence(AdbWire::tr("%1 answered “%2” with a length that is not hexadecimal: “%3”."))
                                .arg(QString::fromLatin1(digits.toPercentEncoding())));
    return digits.toInt(nullptr, 16);
}

quint32 little_endian(const QByteArray& bytes) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | quint8(bytes[i]);
    return value;
}

}  // namespace

QByteArray request(const QString& service) {
    const QByteArray payload = service.toUtf8();
    if (payload.size() > 0xffff) throw VeltraneError(AdbWire::tr("An adb request is longer than adb allows (64 KiB)."));
    return QByteArray::number(payload.size(), 16).rightJustified(4, '0') + payload;
}

std::optional<QString> status(WireInput& input) {
    const QByteArray word = input.take(4);
    if (word == "OKAY") return std::nullopt;
    if (word != "FAIL")
        throw VeltraneError(input.sentence(AdbWire::tr("%1 answered “%2” with neither OKAY nor FAIL: “%3”."))
                                .arg(QString::fromLatin1(word.toPercentEncoding())));
    const QString message = QString::fromUtf8(input.take(hex_length(input))).trimmed();
    if (message.isEmpty()) return input.sentence(AdbWire::tr("%1 refused “%2” without saying why."));
    return message;
}

QByteArray length_prefixed(WireInput& input) { return input.take(hex_length(input)); }

bool holds_whole_answer(const QByteArray& received) {
    if (received.size() < 4) return false;
    const QByteArray digits = received.left(4);
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return true;
    return received.size() >= 4 + digits.toInt(nullptr, 16);
}

ShellOutput shell_v2(WireInput& input) {
    ShellOutput result;
    for (;;) {
        const QByteArray header = input.take(5);
        // A length past the limit fails in take() before any of it is awaited.
        const QByteArray payload = input.take(qsizetype(little_endian(header.mid(1))));
        switch (header[0]) {
            case 1:
                result.output += payload;
                break;
            case 2:
                result.errors += payload;
                break;
            case 3:
                if (payload.size() != 1)
                    throw VeltraneError(
                        input.sentence(AdbWire::tr("%1 sent an exit code that is not one byte in answer to “%2”.")));
                result.exit_code = quint8(payload[0]);
                return result;
            default:
                break;  // packets a reader of output does not need
        }
    }
}

ShellOutput plain_shell(WireInput& input) { return ShellOutput{input.rest(), {}, std::nullopt}; }

bool has_feature(const QByteArray& features, const QByteArray& feature) {
    return features.trimmed().split(',').contains(feature);
}

}  // namespace veltrane::adb_wire
