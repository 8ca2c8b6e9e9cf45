// What runs inside running emulators: Google Play, an app's Play listing,
// an installed app, APK installs; on the selected device or several.
#pragma once

#include <QCoreApplication>

struct CommandContext;
class QLineEdit;

class GuestAppCommands {
    Q_DECLARE_TR_FUNCTIONS(GuestAppCommands)
public:
    // The package field names the app of a listing or a launch.
    GuestAppCommands(CommandContext& context, QLineEdit& package_field) : ctx_(context), package_field_(package_field) {}

    // The store, or the listing of the package field's app.
    void open_play(bool listing);
    void launch_app();
    // Asks for .apk files, then installs them.
    void choose_apks();
    void install_apks(const QStringList& files);

private:
    CommandContext& ctx_;
    QLineEdit& package_field_;
};
