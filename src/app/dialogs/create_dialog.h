// "Create devices…": a batch of numbered Google Play devices. A dialog, so
// that the device table keeps the window's height for a fleet. Images and
// profiles show by their names, with their ids as tooltips; phone profiles
// come first, the others behind "Show all profiles".
#pragma once

#include "parsers.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CreateDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateDialog(QWidget* parent = nullptr);

    // The SDK's images (newest first) and profiles, with the defaults chosen.
    void set_choices(const QStringList& images, const QList<veltrane::DeviceProfile>& profiles);
    QString prefix() const;
    int count() const;
    // The ids chosen; also what "Open this many" creates with.
    QString image() const;
    QString profile() const;

signals:
    void create_requested();

private:
    // The phone profiles, or every one with the phones first; the chosen one stays.
    void list_profiles();
    // The names the batch gets, or why the prefix cannot give them.
    void preview_names();

    QList<veltrane::DeviceProfile> profiles_;
    QLineEdit* prefix_field_;
    QSpinBox* count_field_;
    QComboBox* profile_field_;
    QCheckBox* all_profiles_box_;
    QComboBox* image_field_;
    QLabel* names_label_;
};
