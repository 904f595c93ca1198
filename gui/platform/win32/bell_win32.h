#pragma once
// The system warning sound that goes with a refused action.
#include "platform/bell.h"

namespace qv::win32 {

class WarningBeep final : public Bell {
public:
    void ring() override;
};

}  // namespace qv::win32
