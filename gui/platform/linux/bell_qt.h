#pragma once
// The bell of Qt's platform (on X11 the display's bell); silent without a
// widget application, or where the platform has none.
#include "platform/bell.h"

namespace qv {

class QtBell final : public Bell {
public:
    void ring() override;
};

}  // namespace qv
