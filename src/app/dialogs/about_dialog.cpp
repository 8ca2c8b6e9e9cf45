/*
 * Builds the About window once, in its constructor, from the build's own macros, the Qt library
 * loaded and the folders passed in. The paths go into read-only fields, and the guide button opens
 * whatever guide() finds: a README near the program or, failing that, the web page. Nothing is
 * refreshed afterwards, so a changed folder shows only in a new dialog.
 */
#include "dialogs/about_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The order of the tests matters: Clang defines __GNUC__ as well, and on Windows may define
// _MSC_VER, so it has to be asked for first. The first two versions are string literals joined at
// compile time; _MSC_VER is a number and goes in through arg().
QString compiler() {
#if defined(__clang__)
    return QStringLiteral("Clang " __clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC " __VERSION__);
#elif defined(_MSC_VER)
    return QStringLiteral("MSVC %1").arg(_MSC_VER);
#else
    return QStringLiteral("an unknown compiler");
#endif
}

// A path to select and copy, not to edit.
QLineEdit* path_field(const QString& path, const QString& object_name, const QString& accessible_name) {
    auto* field = new QLineEdit(QDir::toNativeSeparators(path));
    field->setObjectName(object_name);
    field->setAccessibleName(accessible_name);
    field->setReadOnly(true);
    // Setting the text leaves the cursor at its end, which would show only the tail of a long
    // path.
    field->setCursorPosition(0);
    return field;
}

}  // namespace

AboutDialog::AboutDialog(const Folders& folders, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about_dialog"));
    setWindowTitle(tr("About Veltrane"));
    auto* layout = new QVBoxLayout(this);
    auto* version = new QLabel(tr("Veltrane %1").arg(QStringLiteral(VELTRANE_VERSION)));
    version->setObjectName(QStringLiteral("about_version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    // Names two Qt versions because they can differ: QT_VERSION_STR is fixed at compile time,
    // while qVersion() asks the library in use at run time.
    auto* build = new QLabel(
        tr("Built with %1 against Qt %2 on %3; running on Qt %4.")
            .arg(compiler(), QStringLiteral(QT_VERSION_STR), QStringLiteral(__DATE__), QString::fromLatin1(qVersion())));
    build->setObjectName(QStringLiteral("about_build"));
    build->setWordWrap(true);
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(build);
    auto* licences =
        new QLabel(tr("Veltrane is free software under the MIT licence. It uses Qt under the GNU Lesser General Public License "
                      "version 3, as libraries you may replace with your own build, and libzip under its BSD licence. It runs "
                      "Google's Android Emulator and Android SDK tools (sdkmanager, avdmanager, adb) and Google Play system "
                      "images, which it downloads from Google under the Android Software Development Kit License Agreement "
                      "and the licences you accept at setup; it ships none of them. The full texts are in LICENSE.txt, "
                      "THIRD-PARTY-NOTICES.txt and licenses beside the program on Windows."));
    licences->setObjectName(QStringLiteral("about_licences"));
    licences->setWordWrap(true);
    licences->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(licences);
    auto* form = new QFormLayout;
    form->addRow(tr("Settings file"), path_field(folders.settings, QStringLiteral("about_settings_path"), tr("Settings file")));
    form->addRow(tr("Emulator logs"), path_field(folders.logs, QStringLiteral("about_logs_path"), tr("Emulator logs")));
    form->addRow(tr("Android SDK"), path_field(folders.sdk, QStringLiteral("about_sdk_path"), tr("Android SDK")));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* guide_button = buttons->addButton(tr("User's guide"), QDialogButtonBox::HelpRole);
    guide_button->setObjectName(QStringLiteral("guide_button"));
    // Looked up once and captured by value, so the tooltip and the click name the same place.
    const QUrl guide_url = guide();
    guide_button->setToolTip(guide_url.isLocalFile() ? QDir::toNativeSeparators(guide_url.toLocalFile()) : guide_url.toString());
    connect(guide_button, &QPushButton::clicked, this, [guide_url] { QDesktopServices::openUrl(guide_url); });
    // The Close button has the reject role, so the box reports it as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(560);
}

// Paths start from the executable's folder, not the working directory, so the application object
// must exist. For a program in /usr/bin the second candidate is
// /usr/bin/../share/doc/veltrane/README.md, which cleanPath() turns into
// /usr/share/doc/veltrane/README.md. The first that is a file wins.
QUrl AboutDialog::guide() {
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& shipped : {QStringLiteral("README.md"), QStringLiteral("../share/doc/veltrane/README.md")})
        if (QFileInfo(program.filePath(shipped)).isFile()) return QUrl::fromLocalFile(QDir::cleanPath(program.filePath(shipped)));
    return QUrl(QStringLiteral(VELTRANE_HOMEPAGE "#using-veltrane"));
}
