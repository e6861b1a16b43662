// The desktop protocol's messages as the daemon and the clients read them:
// any body either decodes or is refused, and a decoded request or response
// written again decodes to the same value and is written the same way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "protocol/command.h"
#include "protocol/response.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "desktop_message_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto request = vantor::protocol::request_deserialize(body)) {
        std::string written = vantor::protocol::request_serialize(*request);
        auto again = vantor::protocol::request_deserialize(written);
        check(again.has_value(), "a written request does not decode");
        check(vantor::protocol::request_serialize(*again) == written, "a written request decodes to another");
        (void)vantor::protocol::command_size_limit(request->command);
    }
    if (auto response = vantor::protocol::response_deserialize(body)) {
        std::string written = vantor::protocol::response_serialize(*response);
        auto again = vantor::protocol::response_deserialize(written);
        check(again.has_value(), "a written response does not read back");
        check(*again == *response, "a written response reads back as another");
        check(vantor::protocol::response_serialize(*again) == written, "a response is written two ways");
    }
    return 0;
}
