// The rules for typed values and config.ini edits: the first byte picks
// one. Names and proxies are accepted or refused in a sentence; an edited
// config.ini reads back the value written and keeps its other lines.
#include "config_file.h"
#include "parsers.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);
    try {
        switch (data[0] % 4) {
            case 0:
                veltrane::validate_name(text);
                break;
            case 1:
                veltrane::validate_proxy(text);
                break;
            case 2:
                veltrane::numbered_names(text, data[0] % 20);
                break;
            case 3: {
                const QByteArray edited = veltrane::with_values(bytes, {{QStringLiteral("hw.ramSize"), QStringLiteral("4096")}});
                if (veltrane::avd_config(QString::fromUtf8(edited)).ram_mb != 4096) std::abort();
                for (const QByteArray& line : bytes.split('\n'))
                    if (!line.contains('=') && !line.trimmed().isEmpty() && !edited.contains(line)) std::abort();
                break;
            }
        }
    } catch (const veltrane::VeltraneError& error) {
        if (error.message().isEmpty()) std::abort();
    }
    return 0;
}
