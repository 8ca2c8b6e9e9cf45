/*
 * Shows the setup card and runs the installation from it. Ticking the licence box opens the
 * button, and pressing that starts the installation as a command on the job runner and brings up
 * the progress rows. Reports come back through show_progress, which the main window calls on the
 * runner's progress signal; success ends in the installed signal. After a refusal or a failure,
 * reset() puts the card back into its waiting state.
 */
#include "window/setup_page.h"

#include "base/job_runner.h"
#include "setup_sources.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

SetupPage::SetupPage(JobRunner& jobs, QWidget* parent) : QWidget(parent), jobs_(jobs) {
    setObjectName(QStringLiteral("setup_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(tr("One-time setup"));
    group->setObjectName(QStringLiteral("setup_group"));
    auto* card = new QVBoxLayout(group);
    auto* intro = new QLabel(
        tr("Click below to install Android Emulator and a Google Play image automatically. The download is several gigabytes."));
    intro->setWordWrap(true);
    card->addWidget(intro);
    license_box_ = new QCheckBox(tr("I have read and agree to the Android SDK license terms and package licenses."));
    license_box_->setObjectName(QStringLiteral("license_box"));
    card->addWidget(license_box_);
    // The address is escaped because it is placed inside an HTML attribute.
    auto* terms_link =
        new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#63d2c1\">%2</a>")
                       .arg(QString::fromUtf8(veltrane::kAndroidTerms).toHtmlEscaped(), tr("Read Android SDK license terms")));
    terms_link->setTextFormat(Qt::RichText);
    terms_link->setOpenExternalLinks(true);
    card->addWidget(terms_link);
    auto* row = new QHBoxLayout;
    setup_button_ = new QPushButton(tr("Install Android components"));
    setup_button_->setObjectName(QStringLiteral("setup_button"));
    setup_button_->setProperty("primary", true);
    // Set by hand to match the unticked box, since toggled is emitted only when the box changes.
    setup_button_->setEnabled(false);
    connect(setup_button_, &QPushButton::clicked, this, &SetupPage::install);
    connect(license_box_, &QCheckBox::toggled, setup_button_, &QPushButton::setEnabled);
    row->addWidget(setup_button_);
    row->addStretch();
    card->addLayout(row);
    item_ = new QLabel;
    item_->setObjectName(QStringLiteral("setup_item"));
    progress_bar_ = new QProgressBar;
    progress_bar_->setObjectName(QStringLiteral("setup_progress"));
    progress_bar_->setRange(0, 0);
    progress_bar_->setTextVisible(true);
    detail_ = new QLabel;
    detail_->setObjectName(QStringLiteral("setup_detail"));
    for (QWidget* widget : {static_cast<QWidget*>(item_), static_cast<QWidget*>(progress_bar_), static_cast<QWidget*>(detail_)}) {
        widget->hide();
        card->addWidget(widget);
    }
    layout->addWidget(group);
    layout->addStretch(1);
}

void SetupPage::install() {
    if (!license_box_->isChecked()) return;
    setup_button_->setEnabled(false);
    for (QWidget* widget : {static_cast<QWidget*>(item_), static_cast<QWidget*>(progress_bar_), static_cast<QWidget*>(detail_)})
        widget->show();
    // Replaces whatever an earlier run left in the rows, and comes before the command so that it
    // cannot overwrite a first real report.
    show_progress(veltrane::SetupProgress{tr("Preparing setup"), tr("Starting…"), 0, 0, std::nullopt});
    const bool accepted = jobs_.command(
        tr("Preparing Android setup…"), [progress = jobs_.setup_reporter()] { return veltrane::install_android(progress); },
        [this](const veltrane::InstalledSdk& installed) {
            // Only the bar goes; the two labels keep their last text. The signal is written with
            // this-> because the parameter of the same name hides it.
            progress_bar_->hide();
            emit this->installed(installed);
        });
    // Refused because another command runs: the card goes back as it was.
    if (!accepted) reset();
}

void SetupPage::reset() {
    progress_bar_->hide();
    item_->hide();
    detail_->hide();
    // Follows the box as it is now: if the user unticked it during the installation, the button
    // stays closed.
    setup_button_->setEnabled(license_box_->isChecked());
}

void SetupPage::show_progress(const veltrane::SetupProgress& progress) {
    item_->setText(tr("Currently downloading or preparing: ") + progress.item);
    detail_->setText(progress.detail);
    // Each report picks the bar's mode anew, so it can change during one installation: 40 percent
    // gives the range 0 to 100 with the value 40, and a report without a percentage turns the bar
    // back to busy.
    if (const auto done = progress.percent_done()) {
        progress_bar_->setRange(0, 100);
        progress_bar_->setValue(*done);
    } else {
        progress_bar_->setRange(0, 0);  // a busy bar
    }
}
