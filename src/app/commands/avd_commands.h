// The AVDs' own files: create a batch, duplicate, edit, delete, and install
// a missing Android image.
#pragma once

#include "device.h"

#include <QCoreApplication>

#include <optional>
#include <utility>

struct CommandContext;
class CreateDialog;

class AvdCommands {
    Q_DECLARE_TR_FUNCTIONS(AvdCommands)
public:
    // The dialog holds the batch to create.
    AvdCommands(CommandContext& context, CreateDialog& dialog) : ctx_(context), dialog_(dialog) {}

    // The batch the dialog asks for, continuing a numbering that exists.
    void create_devices();
    void duplicate_device();
    void edit_device();
    void delete_devices();
    void install_image();
    // Installs the image through sdkmanager as a job, or says why it cannot.
    static void install_image(CommandContext& ctx, const QString& image);

private:
    // The selected device and its AVD's files, or nothing after saying why.
    std::optional<std::pair<veltrane::Device, veltrane::AvdInfo>> chosen_avd();

    CommandContext& ctx_;
    CreateDialog& dialog_;
};
