// Loading an SDK: its images, profiles and AVDs fill the window.
#include "veltrane_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>

namespace {

struct SdkContents {
    QStringList images;
    QStringList profiles;
    QStringList avds;
};

}  // namespace

void Veltrane::browse_sdk() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Android SDK folder"));
    if (folder.isEmpty()) return;
    sdk_field->setText(QDir::toNativeSeparators(folder));
    load_sdk();
}

void Veltrane::load_sdk() {
    const QString root = sdk_field->text().trimmed();
    _work(
        QStringLiteral("Loading Android SDK…"),
        [root] {
            const veltrane::AndroidSdk sdk = _sdk_at(root);
            SdkContents contents;
            contents.images = sdk.play_images();
            contents.profiles = sdk.profiles();
            contents.avds = sdk.avds();
            return contents;
        },
        [this](const SdkContents& contents) { _show_sdk(contents.images, contents.profiles, contents.avds.size()); });
}

void Veltrane::_show_sdk(const QStringList& images, const QStringList& profiles, qsizetype avd_count) {
    image_field->clear();
    image_field->addItems(images);
    profile_field->clear();
    profile_field->addItems(profiles);
    for (int index = 0; index < profiles.size(); ++index)
        if (profiles[index].startsWith(QLatin1String("pixel_"))) {
            profile_field->setCurrentIndex(index);
            break;
        }
    _save_settings();
    const bool ready = _ready_sdk();
    main_panel->setVisible(ready);
    setup_group->setVisible(!ready);
    setup_spacer->setVisible(!ready);
    _set_status(QStringLiteral("SDK loaded: %1 Play image(s), %2 profiles, %3 AVD(s).")
                    .arg(images.size())
                    .arg(profiles.size())
                    .arg(avd_count));
    if (ready) refresh();
}
