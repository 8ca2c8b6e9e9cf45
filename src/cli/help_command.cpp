// help [COMMAND]: the whole help, or one command's part of it.
#include "command_table.h"
#include "commands.h"
#include "output.h"

namespace veltrane::cli {

int help_command(const CommandArguments& given) {
    if (given.words.isEmpty()) {
        print(usage_text());
        return 0;
    }
    const QString& name = given.words.constFirst();
    const Command* command = find_command(name);
    if (!command) throw UsageError{Cli::tr("There is no command %1 to show the help of; the commands are below.").arg(name)};
    print(command_usage(*command));
    return 0;
}

}  // namespace veltrane::cli
