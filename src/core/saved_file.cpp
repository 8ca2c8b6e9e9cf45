#include "saved_file.h"

#include "files.h"

#include <QCoreApplication>

#include <atomic>

namespace veltrane {

namespace {

std::optional<QString> replaced(const QString& path, const QByteArray& bytes, const QString& draft, platform::FileAccess access) {
    const auto reason = platform::replace_file(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                               draft.toStdString(), access);
    if (!reason) return std::nullopt;
    return QString::fromStdString(*reason);
}

}  // namespace

std::optional<QString> replace_contents(const QString& path, const QByteArray& bytes) {
    return replaced(path, bytes, path + QStringLiteral(".veltrane-saving"), platform::FileAccess::Private);
}

std::optional<QString> replace_user_file(const QString& path, const QByteArray& bytes) {
    static std::atomic<int> drafts = 0;
    const QString draft =
        QStringLiteral("%1.veltrane-saving-%2-%3").arg(path).arg(QCoreApplication::applicationPid()).arg(++drafts);
    return replaced(path, bytes, draft, platform::FileAccess::Kept);
}

}  // namespace veltrane
