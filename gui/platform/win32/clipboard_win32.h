#pragma once
// The Windows clipboard, written directly: Qt's would turn each "\n" into "\r\n".
#include "platform/clipboard.h"

namespace qv::win32 {

// CF_UNICODETEXT: the text as UTF-16 with its terminating zero, nothing added.
// Opening the clipboard is retried briefly while another program holds it.
class SystemClipboard final : public Clipboard {
public:
    OpResult set_text(const std::string& text) override;
};

}  // namespace qv::win32
