#include "invocation.h"

namespace veltrane::cli {

bool CommandArguments::has(const char* option) const { return options.optionNames().contains(QLatin1String(option)); }

std::optional<QString> CommandArguments::value(const char* option) const {
    if (!has(option)) return std::nullopt;
    return options.value(QLatin1String(option));
}

qint64 number_option(const std::optional<QString>& text, const char* option, qint64 fallback, std::optional<qint64> largest) {
    if (!text) return fallback;
    bool whole = false;
    const qint64 value = text->toLongLong(&whole);
    if (largest && (!whole || value < 1 || value > *largest))
        throw UsageError{Cli::tr("--%1 takes a whole number from 1 to %2.").arg(QLatin1String(option)).arg(*largest)};
    if (!whole || value < 1) throw UsageError{Cli::tr("--%1 takes a positive whole number.").arg(QLatin1String(option))};
    return value;
}

qint64 positive_number(const QString& text, const char* what) {
    bool whole = false;
    const qint64 value = text.toLongLong(&whole);
    if (!whole || value < 1) throw UsageError{Cli::tr("%1 must be a positive whole number.").arg(QLatin1String(what))};
    return value;
}

}  // namespace veltrane::cli
