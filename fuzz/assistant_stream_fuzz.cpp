// The assistant's readers of outside bytes: the event-stream decoder (the
// input cut into pieces whose sizes the first byte picks; the events must not
// depend on the cut), the status answer and a failed answer's problem.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "assistant/requests.h"

namespace {
// Aborting makes the fuzzer record the input as a crash, and unlike assert it stays in builds with
// NDEBUG.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "assistant_stream_fuzz: %s\n", what);
    std::abort();
}

using Outcome = std::expected<std::vector<vantor::assistant::StreamEvent>, vantor::assistant::Problem>;

// One decoder lives through all the pieces, so an event split between two feeds can still
// complete. The piece size must be above zero, or the loop never advances.
Outcome decode(std::string_view text, std::size_t piece) {
    vantor::assistant::EventStreamDecoder decoder;
    std::vector<vantor::assistant::StreamEvent> all;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        auto events = decoder.feed(text.substr(at, piece));
        // The first refusal drops the events gathered so far, so refused inputs are compared by
        // verdict alone.
        if (!events) return events;
        all.insert(all.end(), events->begin(), events->end());
    }
    return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::assistant;
    if (size == 0) return 0;
    // Ranges from 1 to 16: a first byte of 35 gives 35 % 16 = 3, so pieces of 4 bytes.
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // A piece longer than the text feeds it in one call, as the reference for the cut run.
    auto whole = decode(text, text.size() + 1);
    auto cut = decode(text, piece);
    check(whole.has_value() == cut.has_value(), "the cut changed the verdict");
    if (whole && cut) {
        check(*whole == *cut, "the cut changed the events");
        for (const auto& event : *whole) check(!event.name.empty(), "event without a name");
    }

    if (auto status = read_status(text, "usr_fuzz")) {
        check(status->player_id == "usr_fuzz", "player id not the caller's");
        check(!status->consent_version.empty() && status->consent_version.size() <= 64, "consent version");
    }
    // Statuses run from 400 to 509: a first byte of 120 gives 120 % 110 = 10, so 410.
    const auto problem = problem_from_status(static_cast<std::uint16_t>(400 + data[0] % 110), text);
    check(static_cast<int>(problem) <= static_cast<int>(Problem::environment_budget), "problem out of range");
    return 0;
}
