// version: the program's version and the version of its JSON shapes, which
// scripts driving many PCs check before they read anything else.
#include "commands.h"
#include "output.h"

namespace veltrane::cli {

int version_command(const CommandArguments& given) {
    const QString version = QCoreApplication::applicationVersion();
    if (given.json) print_json({{"program", "veltrane-cli"}, {"version", version.toStdString()}, {"schema", kJsonSchema}});
    else print(Cli::tr("veltrane-cli %1 (JSON schema %2)\n").arg(version).arg(kJsonSchema));
    return 0;
}

}  // namespace veltrane::cli
