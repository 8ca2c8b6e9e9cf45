// Commands whose work arrives with the driver operations they need; each
// button is wired already and does nothing until then.
#include "veltrane_window.h"

void Veltrane::create_devices() {}
void Veltrane::open_many() {}
void Veltrane::start_device() {}
void Veltrane::stop_device() {}
void Veltrane::open_play(bool) {}
void Veltrane::launch_app() {}
void Veltrane::save_proxy() {}
void Veltrane::install_components() {}
void Veltrane::open_windows_features() {}
