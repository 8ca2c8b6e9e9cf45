// Where devices seem to be: a list of places for the selected devices,
// saved and set at once on those running; and the table showing what is
// saved.
#pragma once

#include <QCoreApplication>

struct CommandContext;

class PlaceCommands {
    Q_DECLARE_TR_FUNCTIONS(PlaceCommands)
public:
    explicit PlaceCommands(CommandContext& context) : ctx_(context) {}

    void assign_places();
    // The saved places in the table; its "Place" column appears once a
    // device has one.
    void show_places();

private:
    CommandContext& ctx_;
};
