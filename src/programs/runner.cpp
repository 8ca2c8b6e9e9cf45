#include "runner.h"

#include "interruptor.h"
#include "processes.h"
#include "sdk_environment.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace veltrane {

namespace {

QString decode(const std::string& bytes) {
    QString text = QString::fromUtf8(platform::system_text_to_utf8(bytes));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

std::vector<std::string> utf8_strings(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(std::size_t(texts.size()));
    for (const QString& text : texts) list.push_back(text.toStdString());
    return list;
}

ToolOutput run_program(const QString& program, const QStringList& arguments, int time_limit,
                       const std::optional<QString>& input) {
    const QString file_name = QFileInfo(program).fileName();
    platform::ToolRun run;
    run.program = program.toStdString();
    run.arguments = utf8_strings(arguments);
    run.environment = utf8_strings(command_env().toStringList());
    run.time_limit = std::chrono::seconds(time_limit);
    if (input) {
        QString text = *input;
        text.replace(QLatin1Char('\n'), QString::fromLatin1(platform::native_line_end()));
        run.input = text.toStdString();
    }

    // Cancel ends the tool at once rather than after its time limit.
    std::atomic_bool stop = false;
    run.stop = &stop;
    platform::ToolResult result;
    try {
        const Interruptor::Wake wake([&stop] { stop = true; });
        result = platform::run_tool(run);
    } catch (const platform::UnsafeArgument& error) {
        throw VeltraneError(QCoreApplication::translate("ToolRunner", "The value \"%1\" cannot be passed safely to %2.")
                                .arg(QString::fromUtf8(error.what()), file_name));
    } catch (const platform::StartError& error) {
        throw VeltraneError(QString::fromUtf8(error.what()) + QLatin1Char('.'));
    }
    if (result.stopped) throw VeltraneError::cancelled();
    if (result.overflowed)
        throw VeltraneError(QCoreApplication::translate("ToolRunner", "%1 printed more than %2 MiB; it was stopped.")
                                .arg(file_name)
                                .arg(run.output_limit >> 20));
    if (result.timed_out)
        throw VeltraneError(QCoreApplication::translate("ToolRunner", "Command '%1' timed out after %2 seconds.")
                                .arg((QStringList{program} + arguments).join(QLatin1Char(' ')), QString::number(time_limit)));
    return ToolOutput{result.exit_code, file_name, decode(result.output), without_daemon_notices(decode(result.errors)), {}};
}

}  // namespace veltrane
