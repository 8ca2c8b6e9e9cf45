#include "device_tracker.h"

#include "adb_server.h"
#include "adb_wire.h"
#include "veltrane_error.h"
#include "worker_pool.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>

namespace veltrane {

namespace {

// What has arrived so far, as a reader that finds nothing more: only whole
// answers are read from it.
WireInput received_input(const QByteArray& bytes) {
    return WireInput(
        [bytes, given = false](QByteArray& into) mutable {
            if (given) return false;
            into += bytes;
            given = true;
            return true;
        },
        QStringLiteral("The adb server"), QStringLiteral("host:track-devices"));
}

}  // namespace

DeviceTracker::DeviceTracker(QString adb, QObject* parent) : QObject(parent), adb_(std::move(adb)) {
    socket_.setProxy(QNetworkProxy::NoProxy);
    retry_.setSingleShot(true);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &DeviceTracker::tell);
    connect(&retry_, &QTimer::timeout, this, &DeviceTracker::connect_now);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        received_.clear();
        answered_ = false;
        newest_.reset();
        told_.reset();  // each connection's first list is told
        socket_.write(adb_wire::request(QStringLiteral("host:track-devices")));
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &DeviceTracker::read);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Started once per failure: a server that does not come up is waited for.
        if (error == QAbstractSocket::ConnectionRefusedError && !server_started_) start_server();
        else lost();
    });
}

// The members go before QObject's own clean-up, and their news must not
// reach the half-gone tracker.
DeviceTracker::~DeviceTracker() {
    socket_.disconnect(this);
    retry_.disconnect(this);
}

void DeviceTracker::start() { connect_now(); }

void DeviceTracker::connect_now() {
    socket_.abort();
    socket_.connectToHost(QHostAddress::LocalHost, quint16(AdbServer::port()));
}

// A connection that fails or closes is tried again later; the next list
// after it tells the whole state again.
void DeviceTracker::lost() {
    socket_.abort();
    if (retry_.isActive()) return;
    retry_.start(wait_ms_);
    wait_ms_ = std::min(wait_ms_ * 2, kLongestWaitMs);
}

// As adb's own client does when the server's port is silent, on a pool
// thread: the window's thread never waits for it. Its news comes back to
// this thread, and is dropped when the tracker is gone by then.
void DeviceTracker::start_server() {
    socket_.abort();
    server_started_ = true;
    run_on_worker([server = AdbServer(adb_), tracker = QPointer<DeviceTracker>(this)] {
        bool started = true;
        try {
            server.start_server(AdbServer::kStartLimit);
        } catch (const VeltraneError&) {
            started = false;
        }
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [tracker, started] {
                    if (!tracker) return;
                    if (started) tracker->connect_now();
                    else tracker->lost();
                },
                Qt::QueuedConnection);
    });
}

// Only the newest whole list matters: the lists before it are dropped
// unread, and it is read once the lists stop coming for a moment, so that a
// server that changes its list a hundred times a second costs the window
// a few readings a second.
void DeviceTracker::read() {
    received_ += socket_.readAll();
    try {
        if (!answered_) {
            if (received_.size() < 4) return;
            WireInput input = received_input(received_);
            if (adb_wire::status(input)) return lost();  // refused: try again later
            received_.remove(0, 4);
            answered_ = true;
        }
        while (adb_wire::holds_whole_answer(received_)) {
            WireInput input = received_input(received_.left(4 + 0xFFFF));
            newest_ = adb_wire::length_prefixed(input);
            received_.remove(0, 4 + newest_->size());
        }
    } catch (const VeltraneError&) {
        lost();  // a server that speaks no adb: try again later
        return;
    }
    if (newest_ && !settle_.isActive()) settle_.start();
}

void DeviceTracker::tell() {
    if (!newest_) return;
    QList<ListedEmulator> emulators = listed_emulators(QString::fromUtf8(*newest_));
    newest_.reset();
    wait_ms_ = kFirstWaitMs;
    server_started_ = false;
    if (told_ && *told_ == emulators) return;
    told_ = emulators;
    emit listed(emulators);
}

}  // namespace veltrane
