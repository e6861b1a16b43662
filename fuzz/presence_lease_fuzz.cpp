// The presence lease's and the left search's readers of platform answers:
// any status and JSON body, in any state. The first byte picks the reader,
// the next two the status, the next the state's flags; the rest is the body.
//
// The lease's generation never falls and a conflict always raises it; the
// left search asks for the cancel only of a searching ticket; outcomes stay
// in their ranges.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/presence_lease.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "presence_lease_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    using namespace vantor::host;
    const std::uint16_t status = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
    const std::uint8_t flags = data[3];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    auto parsed = vantor::json::parse_tree(text);
    std::optional<UpstreamAnswer> answer;
    if (!(flags & 4)) answer = UpstreamAnswer{status, parsed ? std::move(*parsed) : vantor::json::Value(nullptr)};
    if (data[0] % 2 == 0) {
        LeaseState state = LeaseState::make(flags & 8 ? UINT64_MAX : 7);
        state.conflicted = flags & 1;
        (void)lease_renew_request(state);
        const std::uint64_t before = state.generation;
        const bool was_conflicted = state.conflicted;
        const bool conflict = answer && answer->status == 409;
        const std::uint8_t outcome = lease_answer_outcome(state, std::move(answer), flags & 2 ? 1000 : 0);
        check(outcome <= 2, "a lease outcome out of range");
        check(state.generation >= before, "the generation fell");
        if (conflict) {
            check(state.generation > before || before == UINT64_MAX, "a conflict kept the generation");
            check(outcome == (was_conflicted ? 1 : 0), "a conflict's outcome");
            check(state.revision_counter == 0 && !state.pending, "a conflict kept the revisions");
        }
        return 0;
    }
    auto state = LeftSearch::make("tkt_1", "key");
    state->cancel_sent = flags & 1;
    const bool was_sent = state->cancel_sent;
    const std::uint8_t outcome = left_search_outcome(*state, std::move(answer));
    check(outcome <= 3, "a left-search outcome out of range");
    if (outcome == 2) check(!was_sent && state->cancel_sent, "a cancel asked for without a read");
    if (outcome == 0) check(was_sent, "cancelled without a cancel");
    return 0;
}
