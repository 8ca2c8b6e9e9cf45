// The device page's commands as actions, built once: each held by its
// object name with the selections it can act on, joined to the menus that
// offer it, and shown by the page's buttons.
#pragma once

#include "device.h"

#include <QFlags>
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

    // Where a command is offered. A menu's action is offered only for the
    // selections it fits. A button shows an action of its own, named after
    // the button ("start_button_action"), which a lone device it does not
    // fit leaves on, to hear in a box why; several that it does not fit
    // turn it off, saying why.
    enum class Place {
        DevicesMenu = 0x1,  // the menu bar's
        RowMenu = 0x2,      // a row's menu above its copies, and a tile's
        MoreMenu = 0x4,     // More…, and a row's and a tile's below the rest
        Button = 0x8,
    };
    Q_DECLARE_FLAGS(Places, Place)

    using QObject::QObject;

    // The command `name` ("start"): its menus' action "start_action" and
    // its button's "start_button_action", as `places` asks; the menus' or
    // else the button's is returned. Without `fits` it fits any selection.
    // `unfit` says, as the action's tooltip, why it is not offered for a
    // selection it cannot act on; `tip` is the button's otherwise. Every
    // one of them waits while commands are locked.
    QAction* add(const QString& text, const QString& name, Places places, Fits fits, std::function<void()> run,
                 const QString& unfit = {}, const QString& tip = {});
    // The action of a button that no selection or lock changes: a switch,
    // a menu, a field's own command.
    QAction* add_plain(const QString& text, const QString& name, const QString& tip = {});
    // The action of that object name; there is one.
    QAction* action(const QString& name) const;
    // The menus' actions offered there, in the order added.
    QList<QAction*> in(Place menu) const;
    // Each action is offered for the selections it can act on, none while
    // commands are locked.
    void update(bool locked, const QList<veltrane::Device>& selected, const QList<veltrane::Device>& every);

private:
    struct Offer {
        QAction* action;
        Places places;  // Button for a button's action
        Fits fits;
        QString unfit, tip;
    };
    QAction* make(const QString& text, const QString& name);

    QList<Offer> offers_;
    QHash<QString, QAction*> by_name_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DeviceActions::Places)
