// "Create devices…": a batch of numbered Google Play devices. A dialog, so
// that the device table keeps the window's height for a fleet.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

class CreateDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateDialog(QWidget* parent = nullptr);

    // The SDK's images (newest first) and profiles, with the defaults chosen.
    void set_choices(const QStringList& images, const QStringList& profiles);
    QString prefix() const;
    int count() const;
    // Also what "Open this many" creates with.
    QString image() const;
    QString profile() const;

signals:
    void create_requested();

private:
    QLineEdit* prefix_field_;
    QSpinBox* count_field_;
    QComboBox* profile_field_;
    QComboBox* image_field_;
};
