/*
 * Asks for a name prefix, a count, a phone profile and a system image, and emits
 * create_requested() when the user confirms; it creates nothing itself. set_choices() fills the
 * two lists and picks the defaults, and list_profiles() refills the profiles whenever the check
 * box changes. Every change of prefix or count runs preview_names(), which shows the resulting
 * names or the reason there are none. The accessors at the end read the fields as they stand.
 */
#include "dialogs/create_dialog.h"

#include "image_names.h"
#include "new_devices.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>

CreateDialog::CreateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("create_dialog"));
    setWindowTitle(tr("Create virtual devices"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Name prefix")), 0, 0);
    grid->addWidget(new QLabel(tr("Count")), 0, 1);
    grid->addWidget(new QLabel(tr("Phone profile")), 0, 2);
    prefix_field_ = new QLineEdit(QStringLiteral("Classroom"));
    prefix_field_->setObjectName(QStringLiteral("prefix_field"));
    prefix_field_->setAccessibleName(tr("Name prefix"));
    count_field_ = new QSpinBox;
    count_field_->setObjectName(QStringLiteral("count_field"));
    count_field_->setAccessibleName(tr("Count"));
    count_field_->setRange(1, veltrane::kLargestBatch);
    count_field_->setValue(2);
    profile_field_ = new QComboBox;
    profile_field_->setObjectName(QStringLiteral("profile_field"));
    profile_field_->setAccessibleName(tr("Phone profile"));
    profile_field_->view()->setAccessibleName(tr("Phone profiles"));
    grid->addWidget(prefix_field_, 1, 0);
    grid->addWidget(count_field_, 1, 1);
    grid->addWidget(profile_field_, 1, 2);
    names_label_ = new QLabel;
    names_label_->setObjectName(QStringLiteral("names_preview"));
    names_label_->setAccessibleName(tr("Names of the new devices"));
    names_label_->setWordWrap(true);
    names_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(names_label_, 2, 0, 1, 2);
    all_profiles_box_ = new QCheckBox(tr("Show all profiles"));
    all_profiles_box_->setObjectName(QStringLiteral("all_profiles_box"));
    all_profiles_box_->setToolTip(tr("Tablets, watches, TVs and cars too"));
    grid->addWidget(all_profiles_box_, 2, 2);
    grid->addWidget(new QLabel(tr("Google Play system image")), 3, 0, 1, 3);
    image_field_ = new QComboBox;
    image_field_->setObjectName(QStringLiteral("image_field"));
    image_field_->setAccessibleName(tr("Google Play system image"));
    image_field_->view()->setAccessibleName(tr("Google Play system images"));
    grid->addWidget(image_field_, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel_button = new QPushButton(tr("Cancel"));
    cancel_button->setObjectName(QStringLiteral("create_cancel_button"));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_button);
    auto* create_button = new QPushButton(tr("Create devices"));
    create_button->setObjectName(QStringLiteral("create_devices_button"));
    create_button->setProperty("primary", true);
    create_button->setDefault(true);
    // One signal is connected to another: the click neither accepts nor closes the dialog.
    connect(create_button, &QPushButton::clicked, this, &CreateDialog::create_requested);
    buttons->addWidget(create_button);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    setMinimumWidth(640);
    connect(prefix_field_, &QLineEdit::textChanged, this, &CreateDialog::preview_names);
    connect(count_field_, &QSpinBox::valueChanged, this, &CreateDialog::preview_names);
    connect(all_profiles_box_, &QCheckBox::toggled, this, &CreateDialog::list_profiles);
    // The fields got their first values before the signals were connected, so the first preview is
    // asked for here.
    preview_names();
}

void CreateDialog::set_choices(const QStringList& images, const QList<veltrane::DeviceProfile>& profiles) {
    image_field_->clear();
    for (const QString& image : images) {
        // The list shows the display name, while the entry's data holds the image's own name,
        // which image() returns and findData() searches.
        image_field_->addItem(veltrane::image_display_name(image), image);
        image_field_->setItemData(image_field_->count() - 1, image, Qt::ToolTipRole);
    }
    // findData() gives -1 for a default that is not listed, and the first entry is taken instead.
    // With no images nothing is selected and image() is empty.
    image_field_->setCurrentIndex(std::max(image_field_->findData(veltrane::default_image(images)), 0));
    profiles_ = profiles;
    QStringList ids;
    for (const veltrane::DeviceProfile& profile : profiles) ids << profile.id;
    profile_field_->clear();
    // An SDK without a phone profile shows its others at once.
    const QSignalBlocker quiet(all_profiles_box_);
    // True for an empty list too. The box's signal is blocked, so the list is filled just once, by
    // the call below, whether or not the tick changes.
    all_profiles_box_->setChecked(std::ranges::none_of(profiles, &veltrane::DeviceProfile::phone));
    list_profiles();
    // Overrides the choice list_profiles() made, so new choices start from the default, or from
    // the first entry if the default is not listed.
    profile_field_->setCurrentIndex(std::max(profile_field_->findData(veltrane::default_profile(ids)), 0));
}

void CreateDialog::list_profiles() {
    // Has to be read before clear(), which drops the current entry and its data.
    const QString chosen = profile();
    profile_field_->clear();
    // Two passes over the same profiles put the phones first and keep the given order within each
    // group; the second runs only with the box ticked.
    for (const bool phones : {true, false}) {
        if (!phones && !all_profiles_box_->isChecked()) break;
        for (const veltrane::DeviceProfile& entry : profiles_) {
            if (entry.phone() != phones) continue;
            profile_field_->addItem(entry.name, entry.id);
            profile_field_->setItemData(profile_field_->count() - 1, entry.id, Qt::ToolTipRole);
        }
    }
    // Keeps the user's choice if it is still listed. A tablet chosen before the box is unticked is
    // not found, so -1 becomes 0, the first phone.
    profile_field_->setCurrentIndex(std::max(profile_field_->findData(chosen), 0));
}

void CreateDialog::preview_names() {
    QString text;
    bool problem = false;
    try {
        // Throws a VeltraneError when it cannot give the names; its message then takes the
        // preview's place.
        const QStringList names = veltrane::numbered_names(prefix(), count());
        // Two names are both written out; from three on, only the first and the last.
        text = names.size() > 2 ? tr("Creates %1 … %2").arg(names.first(), names.last())
                                : tr("Creates %1").arg(names.join(QStringLiteral(", ")));
    } catch (const veltrane::VeltraneError& error) {
        text = error.message();
        problem = true;
    }
    names_label_->setText(text);
    // The style sheet colours a problem by the property.
    names_label_->setProperty("problem", problem);
    // Qt does not apply property selectors anew when a property changes, so the label is
    // unpolished and polished to take on the new look.
    names_label_->style()->unpolish(names_label_);
    names_label_->style()->polish(names_label_);
}

// Trimmed here, so the preview and other callers get the same prefix, without spaces at its ends.
QString CreateDialog::prefix() const { return prefix_field_->text().trimmed(); }
int CreateDialog::count() const { return count_field_->value(); }
QString CreateDialog::image() const { return image_field_->currentData().toString(); }
// Empty while the list is, since there is no current entry to take data from.
QString CreateDialog::profile() const { return profile_field_->currentData().toString(); }
