// Commands whose work arrives with the driver operations they need; each
// button is wired already and does nothing until then.
#include "veltrane_window.h"

void Veltrane::install_components() {}
void Veltrane::open_windows_features() {}
