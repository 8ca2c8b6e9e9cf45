#include "saved_file.h"

#include "files.h"

namespace veltrane {

std::optional<QString> replace_contents(const QString& path, const QByteArray& bytes) {
    const auto reason = platform::replace_file(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                               (path + QStringLiteral(".veltrane-saving")).toStdString());
    if (!reason) return std::nullopt;
    return QString::fromStdString(*reason);
}

}  // namespace veltrane
