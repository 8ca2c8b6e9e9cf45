#include "dialogs/create_dialog.h"

#include "new_devices.h"
#include "validators.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

CreateDialog::CreateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("create_dialog"));
    setWindowTitle(tr("Create virtual devices"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Name prefix")), 0, 0);
    grid->addWidget(new QLabel(tr("Count")), 0, 1);
    grid->addWidget(new QLabel(tr("Phone profile")), 0, 2);
    prefix_field_ = new QLineEdit(QStringLiteral("Classroom"));
    prefix_field_->setObjectName(QStringLiteral("prefix_field"));
    count_field_ = new QSpinBox;
    count_field_->setObjectName(QStringLiteral("count_field"));
    count_field_->setRange(1, veltrane::kLargestBatch);
    count_field_->setValue(2);
    profile_field_ = new QComboBox;
    profile_field_->setObjectName(QStringLiteral("profile_field"));
    grid->addWidget(prefix_field_, 1, 0);
    grid->addWidget(count_field_, 1, 1);
    grid->addWidget(profile_field_, 1, 2);
    grid->addWidget(new QLabel(tr("Google Play system image")), 2, 0, 1, 3);
    image_field_ = new QComboBox;
    image_field_->setObjectName(QStringLiteral("image_field"));
    grid->addWidget(image_field_, 3, 0, 1, 2);
    auto* create_button = new QPushButton(tr("Create devices"));
    create_button->setObjectName(QStringLiteral("create_devices_button"));
    create_button->setProperty("primary", true);
    create_button->setDefault(true);
    connect(create_button, &QPushButton::clicked, this, &CreateDialog::create_requested);
    grid->addWidget(create_button, 3, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    setMinimumWidth(640);
}

void CreateDialog::set_choices(const QStringList& images, const QStringList& profiles) {
    image_field_->clear();
    image_field_->addItems(images);
    image_field_->setCurrentText(veltrane::default_image(images));
    profile_field_->clear();
    profile_field_->addItems(profiles);
    profile_field_->setCurrentText(veltrane::default_profile(profiles));
}

QString CreateDialog::prefix() const { return prefix_field_->text().trimmed(); }
int CreateDialog::count() const { return count_field_->value(); }
QString CreateDialog::image() const { return image_field_->currentText(); }
QString CreateDialog::profile() const { return profile_field_->currentText(); }
