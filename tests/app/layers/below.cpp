// A file of the devices layer that includes what that layer may use: its
// own headers and the base's.
#include "base/job_runner.h"
#include "devices/device_table_model.h"
