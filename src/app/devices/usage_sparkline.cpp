/*
 * Draws the fleet's recent CPU and memory as two lines in a small widget of fixed size.
 * set_history() replaces the points, rewrites the tooltip from the newest and asks for a repaint;
 * paintEvent() then works from the stored copy alone.
 */
#include "devices/usage_sparkline.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <functional>

namespace {

// The table's own colours: Starting's blue for CPU, Running's green for memory.
const QColor kCpuColour(0x6c, 0xb4, 0xf5);
// set_history() names both colours in words: change its text along with them.
const QColor kMemoryColour(0x63, 0xd2, 0x7c);

}  // namespace

UsageSparkline::UsageSparkline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("usage_sparkline"));
    setAccessibleName(tr("Fleet CPU and memory over time"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UsageSparkline::sizeHint() const { return {100, 26}; }

void UsageSparkline::set_history(const QList<UsagePoint>& history) {
    history_ = history;
    QString told;
    if (!history.isEmpty())
        told = tr("The fleet over the last %1 refreshes: CPU (blue) now %2 %, memory (green) now %3.")
                   .arg(history.size())
                   .arg(QString::number(history.last().cpu_percent, 'f', 0), veltrane::memory_text(history.last().memory_mb));
    setToolTip(told);
    setAccessibleDescription(told);
    update();
}

void UsageSparkline::paintEvent(QPaintEvent*) {
    // A line needs two points; until then the widget stays blank.
    if (history_.size() < 2) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -2);
    // The step comes from the full history length, not the points at hand: three points take only
    // the last two steps at the right edge.
    const double step = area.width() / (DeviceTableModel::kHistorySamples - 1);
    const auto draw = [&](const std::function<double(const UsagePoint&)>& value, double least_top, const QColor& colour) {
        double top = least_top;
        for (const UsagePoint& point : history_) top = std::max(top, value(point));
        // Memory has no least top, so a history of zeros would divide by zero below.
        if (top <= 0) return;
        QPolygonF line;
        for (qsizetype i = 0; i < history_.size(); ++i)
            line << QPointF(area.right() - step * double(history_.size() - 1 - i),
                            area.bottom() - area.height() * value(history_[i]) / top);
        painter.setPen(QPen(colour, 1.5));
        painter.drawPolyline(line);
    };
    draw([](const UsagePoint& point) { return point.cpu_percent; }, 100, kCpuColour);
    draw([](const UsagePoint& point) { return point.memory_mb; }, 0, kMemoryColour);
}
