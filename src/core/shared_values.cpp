#include "shared_values.h"

namespace veltrane {

QMap<QString, QStringList> shared_values(const QList<std::pair<QString, QString>>& named_values) {
    QMap<QString, QStringList> holders;
    for (const auto& [name, value] : named_values)
        if (!value.isEmpty()) holders[value] << name;
    for (auto it = holders.begin(); it != holders.end();) it = it->size() > 1 ? std::next(it) : holders.erase(it);
    return holders;
}

}  // namespace veltrane
