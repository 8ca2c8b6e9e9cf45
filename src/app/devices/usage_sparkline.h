// The fleet's total CPU and memory at the last whole refreshes, as two
// small lines beside the line of totals under the table.
#pragma once

#include "devices/device_table_model.h"

#include <QWidget>

class UsageSparkline : public QWidget {
    Q_OBJECT
public:
    explicit UsageSparkline(QWidget* parent = nullptr);

    // Oldest first; the tooltip tells the newest.
    void set_history(const QList<UsagePoint>& history);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<UsagePoint> history_;
};
