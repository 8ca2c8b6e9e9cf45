#include "devices/device_actions.h"

#include <QAction>

using veltrane::Device;

DeviceActions::Fits DeviceActions::any(DeviceFits fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) { return std::any_of(selected.begin(), selected.end(), fits); };
}

DeviceActions::Fits DeviceActions::one(DeviceFits fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) { return selected.size() == 1 && fits(selected.first()); };
}

QAction* DeviceActions::add(const QString& text, const QString& name, Fits fits, std::function<void()> run, const QString& unfit) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, std::move(run));
    all_ << action;
    by_name_.insert(name, action);
    fits_.insert(action, std::move(fits));
    unfit_.insert(action, unfit);
    return action;
}

QAction* DeviceActions::action(const QString& name) const {
    QAction* action = by_name_.value(name);
    Q_ASSERT_X(action, "DeviceActions::action", qPrintable(name));
    return action;
}

QList<QAction*> DeviceActions::named(const QStringList& names) const {
    QList<QAction*> actions;
    for (const QString& name : names) actions << action(name);
    return actions;
}

void DeviceActions::update(bool locked, const QList<Device>& selected, const QList<Device>& every) {
    for (QAction* action : all_) {
        const bool fits = fits_.value(action)(selected, every);
        action->setEnabled(!locked && fits);
        action->setToolTip(fits || selected.isEmpty() ? QString() : unfit_.value(action));
    }
}
