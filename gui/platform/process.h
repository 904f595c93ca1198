#pragma once
// Starting helper programs: always an argument vector, never a shell.
#include <QString>
#include <QStringList>

#include "platform/op_result.h"

namespace qv {

// The absolute path of `name` found on PATH, or empty text.
QString find_program(const QString& name);

// Starts `program` with `arguments` and does not wait for it.
OpResult start_detached_process(const QString& program, const QStringList& arguments);

}  // namespace qv
