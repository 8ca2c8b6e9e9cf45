#include "protobuf_wire.h"

#include "veltrane_error.h"

#include <QCoreApplication>

#include <bit>
#include <tuple>

namespace veltrane::protobuf {

namespace {

// The texts of this file, for Qt's translation tools.
struct ProtobufWire {
    Q_DECLARE_TR_FUNCTIONS(ProtobufWire)
};

// A varint holds at most 64 bits, seven to a byte.
constexpr int kLongestVarint = 10;
constexpr int kLargestField = (1 << 29) - 1;

}  // namespace

void Writer::key(int field, WireType type) { varint((quint64(field) << 3) | quint64(type)); }

void Writer::varint(quint64 value) {
    while (value >= 0x80) {
        bytes_ += char((value & 0x7f) | 0x80);
        value >>= 7;
    }
    bytes_ += char(value);
}

void Writer::uint64(int field, quint64 value) {
    if (value == 0) return;
    key(field, WireType::Varint);
    varint(value);
}

void Writer::fixed_double(int field, double value) {
    const auto bits = std::bit_cast<quint64>(value);
    if (bits == 0) return;
    key(field, WireType::Fixed64);
    for (int i = 0; i < 8; ++i) bytes_ += char((bits >> (8 * i)) & 0xff);
}

void Writer::bytes(int field, QByteArrayView value) {
    if (value.isEmpty()) return;
    message(field, value.toByteArray());
}

void Writer::message(int field, const QByteArray& encoded) {
    key(field, WireType::Length);
    varint(quint64(encoded.size()));
    bytes_ += encoded;
}

Reader::Reader(QByteArrayView bytes, QString message, int depth) : bytes_(bytes), message_(std::move(message)), depth_(depth) {
    if (depth_ > kDeepest) malformed(ProtobufWire::tr("The %1 message nests deeper than %2 levels.").arg(message_).arg(kDeepest));
}

void Reader::malformed(const QString& text) const { throw VeltraneError(text); }

quint64 Reader::varint() {
    quint64 value = 0;
    for (int i = 0; i < kLongestVarint; ++i) {
        if (at_ >= bytes_.size()) malformed(ProtobufWire::tr("The %1 message ends inside a number.").arg(message_));
        const auto byte = quint8(bytes_[at_++]);
        value |= quint64(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    malformed(ProtobufWire::tr("The %1 message holds a number longer than ten bytes.").arg(message_));
}

QByteArrayView Reader::take(quint64 count) {
    if (count > quint64(bytes_.size() - at_))
        malformed(ProtobufWire::tr("The %1 message claims a field of %2 bytes where %3 remain.")
                      .arg(message_)
                      .arg(count)
                      .arg(bytes_.size() - at_));
    const QByteArrayView taken = bytes_.sliced(at_, qsizetype(count));
    at_ += qsizetype(count);
    return taken;
}

std::pair<int, WireType> Reader::key() {
    const quint64 key = varint();
    const quint64 field = key >> 3;
    const auto type = int(key & 7);
    if (field == 0 || field > quint64(kLargestField) || type > int(WireType::Fixed32))
        malformed(ProtobufWire::tr("The %1 message holds an invalid field key (%2).").arg(message_).arg(key));
    return {int(field), WireType(type)};
}

bool Reader::next() {
    if (at_ >= bytes_.size()) return false;
    std::tie(field_, type_) = key();
    if (type_ == WireType::EndGroup)
        malformed(ProtobufWire::tr("The %1 message ends group %2 that it never started.").arg(message_).arg(field_));
    return true;
}

void Reader::expect(WireType type) const {
    if (type_ != type)
        malformed(ProtobufWire::tr("The %1 message holds its field %2 in the wrong form (wire type %3).")
                      .arg(message_)
                      .arg(field_)
                      .arg(int(type_)));
}

quint64 Reader::uint64() {
    expect(WireType::Varint);
    return varint();
}

double Reader::fixed_double() {
    expect(WireType::Fixed64);
    const QByteArrayView bytes = take(8);
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | quint8(bytes[i]);
    return std::bit_cast<double>(bits);
}

QByteArrayView Reader::length_delimited() {
    expect(WireType::Length);
    return take(varint());
}

Reader Reader::message(const QString& message) { return Reader(length_delimited(), message, depth_ + 1); }

void Reader::skip() { skip_value(type_, field_, depth_); }

void Reader::skip_value(WireType type, int field, int depth) {
    if (type == WireType::Varint) varint();
    else if (type == WireType::Fixed64) take(8);
    else if (type == WireType::Fixed32) take(4);
    else if (type == WireType::Length) take(varint());
    else skip_group(field, depth + 1);
}

// A group runs to the end-group key of its own field number, and may hold
// groups itself: each level counts against the nesting bound.
void Reader::skip_group(int group_field, int depth) {
    if (depth > kDeepest) malformed(ProtobufWire::tr("The %1 message nests deeper than %2 levels.").arg(message_).arg(kDeepest));
    for (;;) {
        if (at_ >= bytes_.size())
            malformed(ProtobufWire::tr("The %1 message ends inside group %2.").arg(message_).arg(group_field));
        const auto [field, type] = key();
        if (type == WireType::EndGroup) {
            if (field == group_field) return;
            malformed(
                ProtobufWire::tr("The %1 message ends group %2 inside group %3.").arg(message_).arg(field).arg(group_field));
        }
        skip_value(type, field, depth);
    }
}

}  // namespace veltrane::protobuf
