// The base of the suites that run on simulated emulators: a fleet of the
// suite's set-up made for each test function and ended after it.
#pragma once

#include "simulated_fleet.h"

#include <QObject>

#include <memory>

namespace test_support {

class FleetTest : public QObject {
    Q_OBJECT
protected:
    explicit FleetTest(FleetSetup setup = {}) : setup_(std::move(setup)) {}
    SimulatedFleet& fleet() const { return *fleet_; }

protected slots:
    // Qt Test finds these through the meta-object, inherited ones too. A
    // suite with more to prepare declares its own init() that calls this one.
    void init();
    void cleanup();

private:
    const FleetSetup setup_;
    std::unique_ptr<SimulatedFleet> fleet_;
};

}  // namespace test_support
