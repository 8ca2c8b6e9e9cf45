// What a command of veltrane-cli runs with: its words, its options, the
// settings and the SDK.
#pragma once

#include "android_sdk.h"
#include "settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <optional>

namespace veltrane::cli {

// The tool's own texts, for Qt's translation tools.
struct Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

// Thrown for words that do not fit the usage; exits 2.
struct UsageError {
    QString message;
};

// The words and options a command was given.
struct CommandArguments {
    const QCommandLineParser& options;
    QStringList words;  // the command's own words, after its name
    bool json = false;

    // Whether the option was given; false for one the command does not take.
    bool has(const char* option) const;
    // The option's value, or nothing when it was not given.
    std::optional<QString> value(const char* option) const;
};

// A command that works on an SDK: with the settings read and the SDK checked.
struct Invocation : CommandArguments {
    Settings settings;
    AndroidSdk sdk;
};

// The number an option gives, else `fallback`; a usage error unless it is a
// whole number from 1 (to `largest`).
qint64 number_option(const std::optional<QString>& text, const char* option, qint64 fallback,
                     std::optional<qint64> largest = std::nullopt);
// A positive whole number given as the word `what`, else a usage error.
qint64 positive_number(const QString& text, const char* what);

}  // namespace veltrane::cli
