// The commands of the device menus, each held by its object name with the
// selections it can act on.
#pragma once

#include "device.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;

class DeviceActions : public QObject {
    Q_OBJECT
public:
    // Whether an action can act on the selected devices, given every device.
    using Fits = std::function<bool(const QList<veltrane::Device>& selected, const QList<veltrane::Device>& every)>;
    using DeviceFits = std::function<bool(const veltrane::Device&)>;
    // Fits when some selected device fits.
    static Fits any(DeviceFits fits);
    // Fits one selected device that fits.
    static Fits one(DeviceFits fits);

    using QObject::QObject;

    // `unfit` says, as the action's tooltip, why it is not offered for a
    // selection it cannot act on.
    QAction* add(const QString& text, const QString& name, Fits fits, std::function<void()> run, const QString& unfit = {});
    // The action of that name; there is one.
    QAction* action(const QString& name) const;
    QList<QAction*> named(const QStringList& names) const;
    // Every action in the order added.
    const QList<QAction*>& all() const { return all_; }
    // Each action is offered for the selections it can act on, none while
    // commands are locked.
    void update(bool locked, const QList<veltrane::Device>& selected, const QList<veltrane::Device>& every);

private:
    QList<QAction*> all_;
    QHash<QString, QAction*> by_name_;
    QHash<QAction*, Fits> fits_;
    QHash<QAction*, QString> unfit_;
};
