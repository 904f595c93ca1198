#pragma once
// Putting text on the system clipboard.
#include <QString>

namespace qv {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void set_text(const QString& text) = 0;
};

// The Qt clipboard; needs a QGuiApplication.
class QtClipboard final : public Clipboard {
public:
    void set_text(const QString& text) override;
};

}  // namespace qv
