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
#include <optional>

namespace veltrane {

class TcpLink;

class AdbServer {
    Q_DECLARE_TR_FUNCTIONS(AdbServer)

public:
    // Whether each serial's device speaks shell protocol v2, asked once and
    // kept by every server given it.
    struct Learned {
        std::mutex mutex;
        QMap<QString, bool> shell_v2;
    };

    // `adb` starts the server ("adb start-server") when its port does not
    // answer; what it learns of the devices goes into `learned`.
    explicit AdbServer(QString adb, std::shared_ptr<Learned> learned = std::make_shared<Learned>());

    // ANDROID_ADB_SERVER_PORT as adb reads it, else 5037.
    static int port();
    // "adb start-server", as adb's own client runs it when the server's port
    // is silent, in command_env(), so that the server finds every console
    // port the driver uses. Raises VeltraneError when it fails.
    void start_server(int time_limit) const;
    static constexpr int kStartLimit = 30;

    // host:devices: "SERIAL\tSTATE" lines, as "adb devices" prints them
    // below its header.
    QString devices(int time_limit) const;
    // The same with the server's start, when it does not answer, given only
    // as long as the request: for answers that may not keep anybody waiting.
    QString devices_quickly(int time_limit) const;

    // A request sent to the server, its answer read later: requests under
    // way together wait for their devices together.
    class Pending {
    public:
        Pending(Pending&&) noexcept;
        Pending& operator=(Pending&&) noexcept;
        ~Pending();

    protected:
        friend class AdbServer;
        Pending(std::unique_ptr<TcpLink> link, QString serial, QString tool);
        // Reads OKAY, or raises the refusal as ToolOutput's sentence.
        void status();
        void send(const QString& service);

        std::unique_ptr<TcpLink> link_;
        std::unique_ptr<WireInput> input_;
        QString serial_, tool_;
    };

    // A shell command under way on a device.
    class Shell : public Pending {
    public:
        // The command's result, through shell protocol v2 where the device
        // has it (without it, the exit code reads 0). Raises VeltraneError
        // with the server's refusal, or ToolOutput's sentence for an offline
        // device.
        ToolOutput result();
        // Whether its exit code travels (shell protocol v2).
        bool has_exit_code() const { return v2_; }

    private:
        friend class AdbServer;
        Shell(Pending pending, bool v2) : Pending(std::move(pending)), v2_(v2) {}
        bool v2_ = true;
    };
    Shell start_shell(const QString& serial, const QString& command, int time_limit) const;
    ToolOutput shell(const QString& serial, const QString& command, int time_limit) const {
        return start_shell(serial, command, time_limit).result();
    }

    // A device's features under way, for its shell commands to come.
    class Learning : public Pending {
    public:
        // Notes whether the device speaks shell protocol v2; raises
        // VeltraneError when the server cannot tell.
        void finish();

    private:
        friend class AdbServer;
        Learning(Pending pending, std::shared_ptr<Learned> learned) : Pending(std::move(pending)), learned_(std::move(learned)) {}
        std::shared_ptr<Learned> learned_;
    };
    // Nothing when the serial's protocol is known already.
    std::optional<Learning> learn(const QString& serial, int time_limit) const;

    // exec:COMMAND on the device: its standard output as it is, until the
    // device closes, at most `largest` bytes. Raises VeltraneError with the
    // server's refusal, or when the answer is too long or late.
    QByteArray exec(const QString& serial, const QString& command, int time_limit, qsizetype largest) const;

    // Forgets what it learned of serials other than these.
    void keep_only(const QStringList& serials) const;

private:
    // A connection to the server with the service sent, the server started
    // (given `start_limit` seconds) when it does not answer.
    Pending open(const QString& service, const QString& serial, int time_limit, int start_limit) const;
    Pending open(const QString& service, const QString& serial, int time_limit) const;
    QString devices(int time_limit, int start_limit) const;
    bool has_shell_v2(const QString& serial, int time_limit) const;

    QString adb_;
    std::shared_ptr<Learned> learned_;
};

}  // namespace veltrane
