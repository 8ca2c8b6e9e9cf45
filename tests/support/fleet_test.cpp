/*
 * Makes a new fleet before each test function, destroys it after.
 */
#include "fleet_test.h"

namespace test_support {

void FleetTest::init() { fleet_ = std::make_unique<SimulatedFleet>(setup_); }

void FleetTest::cleanup() { fleet_.reset(); }

}  // namespace test_support
