// The tools of one Android SDK folder: their paths, the environment they
// run in, and every call of them.
#pragma once

#include "tool_calls.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace veltrane {

class SdkTools {
    // The driver's sentences share one translation context.
    Q_DECLARE_TR_FUNCTIONS(AndroidSdk)

public:
    explicit SdkTools(const QString& root);

    QString root;
    QString emulator;
    QString adb;
    std::optional<QString> avdmanager;  // absent without command-line tools
    std::optional<QString> sdkmanager;  // the same

    // Raises VeltraneError naming the missing emulator and adb files.
    void check() const;
    // The environment for emulators: command_env() plus the SDK root.
    QProcessEnvironment env() const;

    // Runs the call with this SDK's tool ("adb -s SERIAL …" for a device)
    // and returns its standard output; raises VeltraneError when the tool is
    // missing, cannot start, runs out of time or exits non-zero, with
    // ToolOutput::failure()'s sentence for the last.
    QString run(const tool_calls::ToolCall& call) const;
    // The same without the exit-code check.
    ToolOutput run_unchecked(const tool_calls::ToolCall& call) const;

private:
    // The path of the tool in this SDK; raises VeltraneError when it has none.
    QString program(tool_calls::Tool tool) const;
};

}  // namespace veltrane
