#pragma once
#include "platform/bell.h"

namespace qv {

// Qt's GUI layer offers no bell of its own, so on this platform the refusal stays silent.
class SilentBell final : public Bell {
public:
    void ring() override {}
};

}  // namespace qv
