// The setup card: the one-step installation and the virtualization hint.
#include "install_android.h"
#include "system.h"
#include "veltrane_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

void Veltrane::install_components() {
    if (!license_box->isChecked()) return;
    setup_button->setEnabled(false);
    setup_progress->show();
    setup_item->show();
    setup_detail->show();
    _update_setup_progress(veltrane::SetupProgress{QStringLiteral("Preparing setup"), QStringLiteral("Starting…"), 0, 0, std::nullopt});
    const bool refused = busy;
    _work(
        QStringLiteral("Preparing Android setup…"),
        [progress = setup_progress_emitter()] { return veltrane::install_android(progress); },
        [this](const veltrane::InstalledSdk& installed) {
            setup_progress->hide();
            sdk_field->setText(installed.sdk);
            setup_group->hide();
            _save_settings();
            if (!installed.note.isEmpty()) {
                virtualization_button->show();
                QMessageBox::information(this, QStringLiteral("Windows virtualization"), installed.note);
            }
            load_sdk();
        });
    // Refused because another job runs: put the card back as it was.
    if (refused) _reset_setup_card();
}

void Veltrane::open_windows_features() {
    try {
        veltrane::platform::open_windows_features();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Windows virtualization"), QString::fromUtf8(error.what()) + QLatin1Char('.'));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Windows virtualization"),
                             QStringLiteral("Tick Windows Hypervisor Platform, click OK, and restart your computer when "
                                            "Windows asks."));
}
