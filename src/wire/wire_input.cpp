#include "wire_input.h"

#include "veltrane_error.h"

#include <QCoreApplication>

namespace veltrane {

WireInput::WireInput(Source source, QString peer, QString request)
    : source_(std::move(source)), peer_(std::move(peer)), request_(std::move(request)) {}

QString WireInput::sentence(const QString& text) const { return text.arg(peer_, request_); }

bool WireInput::fill() {
    const qsizetype before = buffer_.size();
    while (buffer_.size() == before)
        if (!source_(buffer_)) return false;
    return true;
}

void WireInput::closed_early() const {
    throw VeltraneError(
        sentence(QCoreApplication::translate("WireInput", "%1 closed the connection before its answer to “%2” was complete.")));
}

void WireInput::too_long() const {
    throw VeltraneError(
        sentence(QCoreApplication::translate("WireInput", "%1 sent more than %3 MiB in answer to “%2”; the answer was dropped."))
            .arg(largest_ >> 20));
}

QByteArray WireInput::take(qsizetype count) {
    if (taken_ + count > largest_) too_long();
    while (buffer_.size() < count)
        if (!fill()) closed_early();
    taken_ += count;
    QByteArray taken = buffer_.left(count);
    buffer_.remove(0, count);
    return taken;
}

QByteArray WireInput::line() {
    auto text = line_unless_closed();
    if (!text) closed_early();
    return *text;
}

std::optional<QByteArray> WireInput::line_unless_closed() {
    qsizetype end = buffer_.indexOf('\n');
    while (end < 0) {
        if (taken_ + buffer_.size() > largest_) too_long();
        if (!fill()) return std::nullopt;
        end = buffer_.indexOf('\n');
    }
    QByteArray text = take(end + 1);
    text.chop(1);
    if (text.endsWith('\r')) text.chop(1);
    return text;
}

QByteArray WireInput::rest() {
    while (taken_ + buffer_.size() <= largest_)
        if (!fill()) return take(buffer_.size());
    too_long();
}

}  // namespace veltrane
