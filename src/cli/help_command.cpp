// help [COMMAND]: the whole help, or one command's part of it.
#include "command_table.h"
#include "commands.h"
#include "output.h"

namespace veltrane::cli {

int help_command(const CommandArguments& given) {
    QString text = usage_text();
    if (!given.words.isEmpty()) {
        const QString& name = given.words.constFirst();
        const Command* command = find_command(name);
        if (!command) throw UsageError{Cli::tr("There is no command %1 to show the help of; the commands are below.").arg(name)};
        text = command_usage(*command);
    }
    if (given.json) print_json({{"usage", text.toStdString()}});
    else print(text);
    return 0;
}

}  // namespace veltrane::cli
