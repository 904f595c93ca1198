#pragma once
// Putting text on the system clipboard.
#include <string>
#include <string_view>

#include "platform/op_result.h"

namespace qv {

// The failures a placement can end with, as the status line shows them.
inline constexpr std::string_view CLIPBOARD_HELD =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view CLIPBOARD_NOT_PLACED =
    "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard";

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Places `text` (UTF-8) on the clipboard as Unicode text, exactly as given:
    // its line ends are not converted.
    virtual OpResult set_text(const std::string& text) = 0;
};

}  // namespace qv
