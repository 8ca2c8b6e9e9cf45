// Every command of veltrane-cli in one table: its name, how the help shows
// it, the options it takes, how many words it needs and what it runs.
#pragma once

#include "invocation.h"

#include <QList>

namespace veltrane::cli {

// An option: a switch, or one that takes a value when it has a value name.
struct Option {
    const char* name;
    const char* value_name = nullptr;  // "N"; none for a switch
    const char* help = nullptr;        // its line under "Options:"; none when the command's line says enough
};

// A line of the help: the words after the command's name, and what it does.
struct Synopsis {
    const char* words;
    const char* summary;
};

// How many words a command takes, at most, when any number will do.
constexpr qsizetype kNoLimit = -1;

struct Command {
    QString name;
    QList<Synopsis> synopses;
    QList<Option> options = {};
    qsizetype fewest = 0, most = 0;  // words after the command's name
    qsizetype fewest_with_all = 0;   // when --all stands for the names
    int (*run)(Invocation&) = nullptr;
    // For a command that needs no SDK (setup, which installs one): runs in place of `run`.
    int (*run_without_sdk)(const CommandArguments&) = nullptr;
};

// The options every command takes, --help and --version among them.
const QList<Option>& tool_options();
// The command of that name, or none.
const Command* find_command(const QString& name);
// The help, with a line for each command and each option that has help.
QString usage_text();
// One command's lines of the help, and those of its options that have help.
QString command_usage(const Command& command);

}  // namespace veltrane::cli
