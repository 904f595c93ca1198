#pragma once
#include "platform/drop_preparer.h"

namespace qv {

// The window's QML DropArea already takes drops here: nothing to prepare.
class ReadyDropPreparer final : public DropPreparer {
public:
    Result prepare(std::uintptr_t, DropHandler) override { return Result::Done; }
};

}  // namespace qv
