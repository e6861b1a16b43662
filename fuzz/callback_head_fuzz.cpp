// The loopback listener's view of a browser request: the head parser and the
// verdict on the head, for a fixed host and state. Neither may fail; an
// accepted request has the expected state, and a code within its limit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "auth/callback.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "callback_head_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::auth;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto head = parse_request_head(text)) {
        check(head->headers.size() <= kCallbackHeaderLimit, "too many headers");
        check(!head->method.empty() && !head->target.empty(), "empty request line part");
        check(text.find("\r\n\r\n") != std::string_view::npos, "head without its end");
    }
    const auto verdict = judge_callback(text, "127.0.0.1:50000", "state");
    if (verdict.accepted) {
        check(text.find("state") != std::string_view::npos, "accepted without the state");
        if (verdict.outcome) check(!verdict.outcome->view().empty() && verdict.outcome->view().size() <= 4096, "code");
    }
    return 0;
}
