// The setup card's progress display.
#include "veltrane_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

void Veltrane::_reset_setup_card() {
    setup_progress->hide();
    setup_item->hide();
    setup_detail->hide();
    setup_button->setEnabled(license_box->isChecked());
}

void Veltrane::_update_setup_progress(const veltrane::SetupProgress& progress) {
    setup_item->setText(QStringLiteral("Currently downloading or preparing: ") + progress.item);
    setup_detail->setText(progress.detail);
    _set_status(progress.item + QStringLiteral(": ") + progress.detail);
    if (const auto done = progress.percent_done()) {
        setup_progress->setRange(0, 100);
        setup_progress->setValue(*done);
    } else {
        setup_progress->setRange(0, 0);  // a busy bar
    }
}
