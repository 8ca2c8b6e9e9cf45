#include "progress_reader.h"

#include "parsers.h"
#include "processes.h"

namespace veltrane {

namespace {

constexpr qsizetype kLineCap = 4096;
constexpr qsizetype kRecentLines = 30;

QString decode(const QByteArray& bytes) { return QString::fromUtf8(platform::system_text_to_utf8(bytes.toStdString())); }

}  // namespace

void ProgressReader::feed(char c) {
    if (c == '\r' || c == '\n') {
        end_line();
        return;
    }
    if (line_.size() < kLineCap) line_.append(c);
}

QString ProgressReader::finish() {
    const QString rest = decode(line_).trimmed();
    if (!rest.isEmpty()) recent_ << rest;
    line_.clear();
    return recent_.join(QLatin1Char('\n')).right(1200);
}

void ProgressReader::remember(const QString& line) {
    recent_ << line;
    if (recent_.size() > kRecentLines) recent_.removeFirst();
}

void ProgressReader::end_line() {
    const QString line = decode(line_).trimmed();
    line_.clear();
    if (line.isEmpty()) return;
    remember(line);
    if (const std::optional<int> value = progress_percent(line)) {
        if (*value != last_percent_) {
            last_percent_ = *value;
            report(tr("Installer progress: %1%").arg(*value), *value);
        }
    } else if (line.contains(QLatin1String("Downloading")) && last_percent_ < 0) {
        report(tr("Downloading…"), std::nullopt);
    }
}

void ProgressReader::report(const QString& detail, std::optional<int> percent) {
    report_progress(progress_, label_, detail, percent);
}

}  // namespace veltrane
