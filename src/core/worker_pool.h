// Threads kept between jobs: a refresh every 12 s would otherwise start and
// end a thread for every device each time, which costs more CPU than the
// device's requests.
#pragma once

#include <functional>

namespace veltrane {

// Runs the task on a thread of the process-wide pool (up to 128 at once;
// more wait their turn); a thread idle for a minute ends.
void run_on_worker(std::function<void()> task);

}  // namespace veltrane
