// adb's server, reached on its TCP port as adb's own client reaches it: a
// request costs a connection, not a process.
#pragma once

#include "tool_output.h"
#include "wire_input.h"

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace veltrane {

class TcpLink;

class AdbServer {
    Q_DECLARE_TR_FUNCTIONS(AdbServer)

public:
    // `adb` starts the server ("adb start-server") when its port does not answer.
    explicit AdbServer(QString adb);

    // ANDROID_ADB_SERVER_PORT as adb reads it, else 5037.
    static int port();

    // host:devices: "SERIAL\tSTATE" lines, as "adb devices" prints them
    // below its header.
    QString devices(int time_limit) const;
    // The command's result on the device, through shell protocol v2 where the
    // device has it (without it, the exit code reads 0). Raises VeltraneError
    // with the server's refusal, or ToolOutput's sentence for an offline device.
    ToolOutput shell(const QString& serial, const QString& command, int time_limit) const;

    // Forgets what it learned of serials other than these.
    void keep_only(const QStringList& serials) const;

private:
    // A connection to the server, started when it does not answer.
    std::unique_ptr<TcpLink> connection(int time_limit) const;
    // Sends the service and reads its status; raises with the server's refusal.
    void request(TcpLink& link, WireInput& input, const QString& service, const QString& serial = {}) const;
    bool has_shell_v2(const QString& serial, int time_limit) const;

    QString adb_;
    // Whether each serial's device speaks shell protocol v2, asked once.
    struct Learned {
        std::mutex mutex;
        QMap<QString, bool> shell_v2;
    };
    std::shared_ptr<Learned> learned_ = std::make_shared<Learned>();
};

}  // namespace veltrane
