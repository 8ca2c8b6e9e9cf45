// Saved states of running emulators: the selection's state saved under one
// name, and a snapshot loaded back into the selection.
#pragma once

#include <QCoreApplication>

struct CommandContext;

class SnapshotCommands {
    Q_DECLARE_TR_FUNCTIONS(SnapshotCommands)
public:
    explicit SnapshotCommands(CommandContext& context) : ctx_(context) {}

    // Asks one name, then saves each selected device's state under it.
    void save_state();
    // Asks which of the selection's snapshots, then loads it into each
    // selected device; those without it are listed as failures.
    void restore_state();

private:
    CommandContext& ctx_;
};
