#pragma once
// The Qt clipboard; needs a QGuiApplication.
#include "platform/clipboard.h"

namespace qv {

class QtClipboard final : public Clipboard {
public:
    OpResult set_text(const std::string& text) override;
};

}  // namespace qv
