// "Edit…": one device's hardware (written into its config.ini) and its start
// options (kept in the settings file).
#pragma once

#include "device.h"
#include "start_options.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

class DeviceOptionsDialog : public QDialog {
    Q_OBJECT
public:
    DeviceOptionsDialog(const veltrane::AvdInfo& info, const veltrane::StartOptions& options, QWidget* parent = nullptr);

    int cores() const;
    int ram_mb() const;
    veltrane::StartOptions start_options() const;

private:
    veltrane::StartOptions options_;  // what the dialog does not show is kept
    QSpinBox* cores_;
    QSpinBox* ram_;
    QCheckBox* headless_;
    QComboBox* gpu_;
    QCheckBox* boot_animation_;
};
