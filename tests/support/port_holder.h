// Holds loopback ports open, as other programs would.
#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace test_support {

class PortHolder {
public:
    // Listens on each port that is free now; returns false if one was not.
    bool hold(int port) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, quint16(port))) return false;
        servers_.push_back(std::move(server));
        return true;
    }
    // Every console and adb port of the 64 pairs, except the pairs listed.
    void hold_all_pairs_except(const std::vector<int>& spared = {}) {
        for (int port = 5554; port < 5682; ++port)
            if (std::find(spared.begin(), spared.end(), port - port % 2) == spared.end()) hold(port);
    }
    void release() { servers_.clear(); }

private:
    std::vector<std::unique_ptr<QTcpServer>> servers_;
};

}  // namespace test_support
