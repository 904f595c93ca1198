#pragma once
// The recording clipboard; apart from the other fakes because it needs Qt.
#include <QString>

#include <vector>

#include "platform/clipboard.h"

namespace qv::fake {

class Clipboard final : public qv::Clipboard {
public:
    std::vector<QString> texts;
    void set_text(const QString& text) override { texts.push_back(text); }
};

}  // namespace qv::fake
