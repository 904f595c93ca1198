#pragma once
// The warning sound that goes with a refused action.
namespace qv {

class Bell {
public:
    virtual ~Bell() = default;
    virtual void ring() = 0;
};

// Qt's GUI layer offers no bell of its own, so on this platform the refusal stays silent.
class SilentBell final : public Bell {
public:
    void ring() override {}
};

}  // namespace qv
