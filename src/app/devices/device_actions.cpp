/*
 * Turns commands into QActions, held in an index by object name and, when their availability
 * depends on the selection, also in an ordered list of offers. add() fills both, in() filters the
 * list for one menu, and update() walks it to switch each offer by lock and selection. Actions
 * from add_plain() enter the index alone, so update() leaves them as they are.
 */
#include "devices/device_actions.h"

#include <QAction>

using veltrane::Device;

// An empty selection fits nothing here, as any_of over no elements is false.
DeviceActions::Fits DeviceActions::any(DeviceFits fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) {
        return std::any_of(selected.begin(), selected.end(), fits);
    };
}

DeviceActions::Fits DeviceActions::one(DeviceFits fits) {
    return [fits](const QList<Device>& selected, const QList<Device>&) { return selected.size() == 1 && fits(selected.first()); };
}

QAction* DeviceActions::make(const QString& text, const QString& name) {
    Q_ASSERT_X(!by_name_.contains(name), "DeviceActions::make", qPrintable(name));
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    by_name_.insert(name, action);
    return action;
}

QAction* DeviceActions::add(const QString& text, const QString& name, Places places, Fits fits, std::function<void()> run,
                            const QString& unfit, const QString& tip) {
    QAction* first = nullptr;
    const auto offer = [&](const QString& action_name, Places where) {
        QAction* action = make(text, action_name);
        connect(action, &QAction::triggered, this, run);
        offers_.append({action, where, fits, unfit, tip});
        if (!first) first = action;
    };
    // Masking out Button leaves the menu flags. RowMenu | Button under the name "start" makes
    // "start_action" and "start_button_action", both triggering the same run; Button alone makes
    // just the second.
    if (const Places menus = places & ~Places(Place::Button)) offer(name + QStringLiteral("_action"), menus);
    if (places.testFlag(Place::Button)) offer(name + QStringLiteral("_button_action"), Place::Button);
    return first;
}

QAction* DeviceActions::add_plain(const QString& text, const QString& name, const QString& tip) {
    QAction* action = make(text, name);
    action->setToolTip(tip);
    return action;
}

QAction* DeviceActions::action(const QString& name) const {
    QAction* action = by_name_.value(name);
    Q_ASSERT_X(action, "DeviceActions::action", qPrintable(name));
    return action;
}

QList<QAction*> DeviceActions::in(Place menu) const {
    QList<QAction*> actions;
    for (const Offer& offer : offers_)
        if (offer.places.testFlag(menu)) actions << offer.action;
    return actions;
}

void DeviceActions::update(bool locked, const QList<Device>& selected, const QList<Device>& every) {
    for (const Offer& offer : offers_) {
        const bool fits = !offer.fits || offer.fits(selected, every);
        // Equality is enough to tell the two kinds apart, because add() never mixes Button with a
        // menu flag in one offer.
        if (offer.places == Places(Place::Button)) {
            // One device hears in a box why a command does not fit it; several that none fits are told here.
            const bool unfit = selected.size() > 1 && !fits;
            offer.action->setEnabled(!locked && !unfit);
            offer.action->setToolTip(locked ? tr("Wait until the current operation finishes.") : unfit ? offer.unfit : offer.tip);
        } else {
            offer.action->setEnabled(!locked && fits);
            // With nothing selected the reason is left out, since no device is there for it to
            // describe.
            offer.action->setToolTip(fits || selected.isEmpty() ? QString() : offer.unfit);
        }
    }
}
