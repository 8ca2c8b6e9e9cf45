// The AVD names each SDK's emulator listed, with what the list depended
// on: a refresh asks the emulator again only when that changed, not every
// 12 s.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace veltrane {

class AvdListCache {
public:
    // The names listed for the SDK root, when `inputs` (what the list
    // depends on, as one text) are those they were listed with.
    std::optional<QStringList> find(const QString& root, const QString& inputs) const;
    void keep(const QString& root, const QString& inputs, const QStringList& names);

private:
    mutable std::mutex mutex_;
    QHash<QString, std::pair<QString, QStringList>> listed_;  // by root: inputs, names
};

}  // namespace veltrane
