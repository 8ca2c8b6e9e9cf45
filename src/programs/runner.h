// Runs one program to its end, below the SDK handle's tool calls.
#pragma once

#include "tool_output.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Runs the program with command_env() and returns what it printed, line
// ends made "\n", adb's daemon notices left out of its errors. Raises
// VeltraneError only when it cannot start, an argument cannot be passed
// safely, or it runs out of time; the exit code is the caller's to judge.
ToolOutput run_program(const QString& program, const QStringList& arguments, int time_limit,
                       const std::optional<QString>& input = std::nullopt);

// Texts as UTF-8 strings, for the platform layer's process calls.
std::vector<std::string> utf8_strings(const QStringList& texts);

}  // namespace veltrane
