/*
 * Finds programs with QStandardPaths::findExecutable, which gives an empty string when nothing is
 * found. It starts programs detached through QProcess with standard input read from the null
 * device, and turns a failed start into its error text.
 */
#include "platform/process.h"

#include <QProcess>
#include <QStandardPaths>

namespace qv {

QString find_program(const QString& name) { return QStandardPaths::findExecutable(name); }

OpResult start_detached_process(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return std::unexpected(QStringLiteral("could not start %1: %2").arg(program, process.errorString()).toStdString());
    }
    return {};
}

}  // namespace qv
