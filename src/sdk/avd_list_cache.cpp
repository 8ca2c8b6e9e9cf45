#include "avd_list_cache.h"

namespace veltrane {

std::optional<QStringList> AvdListCache::find(const QString& root, const QString& inputs) const {
    std::lock_guard lock(mutex_);
    const auto known = listed_.constFind(root);
    if (known == listed_.constEnd() || known->first != inputs) return std::nullopt;
    return known->second;
}

void AvdListCache::keep(const QString& root, const QString& inputs, const QStringList& names) {
    std::lock_guard lock(mutex_);
    listed_.insert(root, {inputs, names});
}

}  // namespace veltrane
