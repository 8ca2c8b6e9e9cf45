// The setup card's progress display.
#include "veltrane_window.h"

#include <QLabel>
#include <QProgressBar>

void Veltrane::_update_setup_progress(const veltrane::SetupProgress& progress) {
    setup_item->setText(QStringLiteral("Currently downloading or preparing: ") + progress.item);
    setup_detail->setText(progress.detail);
    _set_status(progress.item + QStringLiteral(": ") + progress.detail);
    if (progress.total > 0) {
        // Byte counts reach gigabytes: current * 100 needs 64 bits.
        const qint64 value = std::min<qint64>(progress.current * 100 / progress.total, 100);
        setup_progress->setRange(0, 100);
        setup_progress->setValue(int(value));
    } else if (progress.percent) {
        setup_progress->setRange(0, 100);
        setup_progress->setValue(*progress.percent);
    } else {
        setup_progress->setRange(0, 0);
    }
}
