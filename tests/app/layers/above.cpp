// A file of the devices layer that includes a header of the commands layer
// above it, which must not build.
#include "commands/command_context.h"
