#pragma once
// The warning sound that goes with a refused action.
namespace qv {

class Bell {
public:
    virtual ~Bell() = default;
    virtual void ring() = 0;
};

}  // namespace qv
