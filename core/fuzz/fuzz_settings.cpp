// The settings reader on arbitrary bytes: it must never crash or hang, and
// whatever it accepts must come back unchanged from the stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = qv::parse_settings(text);
    if (!settings) {
        if (settings.error().empty()) std::abort();  // every refusal says why
        return 0;
    }
    const auto again = qv::parse_settings(qv::format_settings(*settings));
    if (!again || *again != *settings) std::abort();
    return 0;
}
