// A recording of the large view's input played on the selected running
// devices, all at once, as one job with its progress, Cancel and summary.
#pragma once

#include <QCoreApplication>

struct CommandContext;

class ReplayCommands {
    Q_DECLARE_TR_FUNCTIONS(ReplayCommands)
public:
    explicit ReplayCommands(CommandContext& context) : ctx_(context) {}

    // Asks for the recording, checks every line of it, then plays it.
    void replay();

private:
    CommandContext& ctx_;
};
