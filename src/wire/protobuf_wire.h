// Protocol Buffers' binary encoding, as much as the emulator's control
// service needs: varints, 64-bit fixed doubles and length-delimited fields
// written; every wire type read, so that fields a newer emulator adds are
// skipped. Lengths are checked against the bytes at hand before anything is
// taken, and nesting is bounded, so that hostile bytes cost no allocation.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>

namespace veltrane::protobuf {

enum class WireType { Varint = 0, Fixed64 = 1, Length = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

// Deeper than any message of the service: past it a message is refused.
constexpr int kDeepest = 16;

// Writes fields in the order called. Proto3's defaults (0, false, empty)
// are left out, as every encoder does; a message field is always written.
class Writer {
public:
    void uint64(int field, quint64 value);
    // Negative numbers take ten bytes, sign-extended, as protobuf's int32.
    void int32(int field, qint32 value) { uint64(field, quint64(qint64(value))); }
    void boolean(int field, bool value) { uint64(field, value ? 1 : 0); }
    void fixed_double(int field, double value);
    void bytes(int field, QByteArrayView value);
    void string(int field, const QString& value) { bytes(field, value.toUtf8()); }
    void message(int field, const QByteArray& encoded);

    const QByteArray& encoded() const { return bytes_; }

private:
    void key(int field, WireType type);
    void varint(quint64 value);

    QByteArray bytes_;
};

// Reads one message's fields in turn. Raises VeltraneError, naming the
// message, for bytes that are not a message: a number or field cut short, a
// number of more than ten bytes, a length beyond the message's end, an
// invalid key, a known field of the wrong wire type, too deep a nesting.
class Reader {
public:
    // `message` names it in sentences ("Image"); `bytes` must outlive the reader.
    Reader(QByteArrayView bytes, QString message, int depth = 0);

    // Moves to the next field; false at the message's end.
    bool next();
    int field() const { return field_; }
    WireType type() const { return type_; }

    // The current field's value, which must be of the wire type asked for.
    quint64 uint64();
    quint32 uint32() { return quint32(uint64()); }
    qint32 int32() { return qint32(quint32(uint64())); }
    bool boolean() { return uint64() != 0; }
    double fixed_double();
    QByteArray bytes() { return length_delimited().toByteArray(); }
    QString string() { return QString::fromUtf8(length_delimited()); }
    // The field as a message of its own, named `message` in sentences.
    Reader message(const QString& message);
    // Passes over the current field, whatever its wire type.
    void skip();

private:
    [[noreturn]] void malformed(const QString& text) const;
    quint64 varint();
    std::pair<int, WireType> key();
    QByteArrayView take(quint64 count);
    QByteArrayView length_delimited();
    void expect(WireType type) const;
    void skip_value(WireType type, int field, int depth);
    void skip_group(int group_field, int depth);

    QByteArrayView bytes_;
    QString message_;
    int depth_ = 0;
    qsizetype at_ = 0;
    int field_ = 0;
    WireType type_ = WireType::Varint;
};

}  // namespace veltrane::protobuf
