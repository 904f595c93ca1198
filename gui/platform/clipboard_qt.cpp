/*
 * Places text on the system clipboard through Qt's application clipboard.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

void QtClipboard::set_text(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace qv
