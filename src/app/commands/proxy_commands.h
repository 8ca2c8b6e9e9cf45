// The proxies of devices: the selected device's from its field, a list for
// several, clearing and checking them; and the table and field showing what
// is saved.
#pragma once

#include <QCoreApplication>

struct CommandContext;
class QLineEdit;

class ProxyCommands {
    Q_DECLARE_TR_FUNCTIONS(ProxyCommands)
public:
    ProxyCommands(CommandContext& context, QLineEdit& field) : ctx_(context), field_(field) {}

    void save_proxy();
    void assign_proxies();
    void clear_proxies();
    // Whether the selected devices' proxies reach the check's target, in
    // one job; the table shows each device's result until the next check.
    void check_proxies();
    // The saved proxies in the table, and the selected device's in the
    // field unless the user is typing there.
    void show_proxies();
    // The selection changed: the field shows the selected device's proxy.
    void show_selected();

private:
    CommandContext& ctx_;
    QLineEdit& field_;
};
