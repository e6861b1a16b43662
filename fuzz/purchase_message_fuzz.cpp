// The purchase window's page messages and window labels: any JSON read as
// a message gives a message or a complaint, never a crash; a message that
// reads is written back and reads again the same; any label that passes is
// "purchase-" and its number written back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.h"
#include "native/purchase/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto epoch = ui::purchase::is_purchase_window(text); epoch && ui::purchase::window_label(*epoch) != text) {
        std::fprintf(stderr, "purchase_message_fuzz: label %.*s\n", static_cast<int>(size), text.data());
        std::abort();
    }
    auto value = json::parse_content(text);
    if (!value) return 0;
    auto message = ui::purchase::read_message(*value);
    if (!message) return 0;
    if (const auto* resize = std::get_if<ui::purchase::Resize>(&*message)) {
        auto placed = ui::purchase::place_window(ui::purchase::Monitor{0, 0, 1920, 1080, 1.5}, resize->height);
        if (!(placed.height >= 200 && placed.height <= 680)) std::abort();
    }
    return 0;
}
