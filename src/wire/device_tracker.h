// adb's server tells of every change of its device list on one connection
// that stays open (host:track-devices): the window follows emulators that
// start, connect or stop within a moment, without waiting for its timer.
#pragma once

#include "adb_listing.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace veltrane {

class DeviceTracker : public QObject {
    Q_OBJECT
public:
    // `adb` starts the server when its port does not answer.
    explicit DeviceTracker(QString adb, QObject* parent = nullptr);
    ~DeviceTracker() override;

    // Connects, and keeps connecting while the server goes away and comes
    // back, waiting a little longer after each failure (up to kLongestWait).
    void start();
    static constexpr int kFirstWaitMs = 250;
    static constexpr int kLongestWaitMs = 8000;
    // Lists that follow each other this closely are read as one, the newest.
    static constexpr int kSettleMs = 50;

signals:
    // The server's whole list of emulators, after each change of it and
    // after each connection; of lists that come in a burst, the last.
    void listed(const QList<veltrane::ListedEmulator>& emulators);

private:
    void connect_now();
    void read();
    void lost();
    void start_server();
    void tell();

    QString adb_;
    QTcpSocket socket_;
    QTimer retry_;
    QTimer settle_;
    QByteArray received_;
    std::optional<QByteArray> newest_;           // the newest list not yet told
    std::optional<QList<ListedEmulator>> told_;  // the last list told on this connection
    bool answered_ = false;                      // the server said OKAY to the request
    bool server_started_ = false;                // since the last list
    int wait_ms_ = kFirstWaitMs;
};

}  // namespace veltrane
