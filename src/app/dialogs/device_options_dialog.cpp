#include "dialogs/device_options_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QThread>

DeviceOptionsDialog::DeviceOptionsDialog(const veltrane::AvdInfo& info, const veltrane::StartOptions& options, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("device_options_dialog"));
    options_ = options;
    setWindowTitle(tr("Edit %1").arg(info.name));
    auto* form = new QFormLayout(this);
    cores_ = new QSpinBox;
    cores_->setObjectName(QStringLiteral("cores_field"));
    cores_->setRange(1, std::max(QThread::idealThreadCount(), 1));
    cores_->setValue(std::clamp(info.cores.value_or(2), cores_->minimum(), cores_->maximum()));
    form->addRow(tr("CPU cores"), cores_);
    ram_ = new QSpinBox;
    ram_->setObjectName(QStringLiteral("ram_field"));
    ram_->setRange(1024, 16384);
    ram_->setSingleStep(512);
    ram_->setSuffix(tr(" MB"));
    ram_->setValue(std::clamp(info.ram_mb.value_or(veltrane::kDefaultRamMb), 1024, 16384));
    form->addRow(tr("RAM"), ram_);
    headless_ = new QCheckBox(tr("Headless: no emulator window"));
    headless_->setObjectName(QStringLiteral("headless_box"));
    headless_->setChecked(options.headless);
    form->addRow(QString(), headless_);
    gpu_ = new QComboBox;
    gpu_->setObjectName(QStringLiteral("gpu_field"));
    gpu_->addItem(tr("The emulator's choice"), QString());
    for (const QString& mode : veltrane::gpu_modes()) gpu_->addItem(mode, mode);
    gpu_->setCurrentIndex(std::max(gpu_->findData(options.gpu), 0));
    gpu_->view()->setAccessibleName(tr("GPU"));
    form->addRow(tr("GPU"), gpu_);
    boot_animation_ = new QCheckBox(tr("Boot animation"));
    boot_animation_->setObjectName(QStringLiteral("boot_animation_box"));
    boot_animation_->setChecked(options.boot_animation);
    form->addRow(QString(), boot_animation_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int DeviceOptionsDialog::cores() const { return cores_->value(); }
int DeviceOptionsDialog::ram_mb() const { return ram_->value(); }

veltrane::StartOptions DeviceOptionsDialog::start_options() const {
    veltrane::StartOptions options = options_;
    options.headless = headless_->isChecked();
    options.gpu = gpu_->currentData().toString();
    options.boot_animation = boot_animation_->isChecked();
    return options;
}
