// The program's reader of a turn the page sends: any JSON under "turn" is
// read in the web-view dialect and gives a request or a complaint, never a
// crash; a request that reads is written as the daemon reads it and comes
// back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "assistant/records.h"
#include "json/value.h"
#include "native/commands/args.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "turn_request_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    auto value = json::parse_content(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    assistant::TurnRequest turn;
    if (auto error = ui::commands::detail::read_erased(*value, json::codec_of<assistant::TurnRequest>(), &turn)) {
        (void)ui::commands::argument_error("desktop_assistant_turn", "turn", error->message);
        return 0;
    }
    auto again = json::read_text<assistant::TurnRequest>(json::to_json(turn));
    check(again.has_value(), "a request that reads is written so that it reads again");
    check(*again == turn, "the request changed on its way");
    return 0;
}
