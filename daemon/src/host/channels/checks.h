#pragma once

// The world channel's rules: the game's keys, texts and page asks, the
// platform calls built from them, and the checks the platform's state,
// receipts and pages must pass before a game sees them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "channels/records.h"
#include "host/model/upstream_request.h"
#include "host/records.h"

namespace vantor::host::channels {

using vantor::channels::Message;
using vantor::channels::Page;
using vantor::channels::PageRequest;
using vantor::channels::Receipt;
using vantor::channels::State;

inline constexpr std::uint64_t kSafeMax = (std::uint64_t{1} << 53) - 1;

// The world admission a channel is opened under.
struct Admission {
    std::string world_id;
    std::string session_id;
    std::uint64_t generation = 0;
    bool operator==(const Admission&) const = default;
};

// 400 "invalid_request" "channel request is invalid".
HostProblem invalid_request();
// 409 "admission_changed" "channel admission has changed".
HostProblem admission_changed();
// 503 "upstream_unavailable" "channel events unavailable", retryable.
HostProblem events_unavailable();
// 429 "channel_limit" "too many open channels".
HostProblem channel_limit();

// 1 to 64 bytes: a letter or digit, then letters, digits, '-', '.', '_'.
bool is_channel_key(std::string_view text);
// Not empty once trimmed, no NUL, at most 4,000 Unicode scalar values.
bool is_message_text(std::string_view text);

// Revision at most 2^53 - 1; cursor 1 to 128 of letters, digits, '-', '_'.
bool state_is_valid(const State& state);
// A stored message or a send's receipt: identifiers, sequence, author and
// two RFC 3339 times, the first strictly earlier.
bool receipt_is_valid(const Receipt& receipt);
bool message_is_valid(const Message& message);
// The page asked for with `limit`, `after` and whether a cursor was given.
bool page_is_valid(const Page& page, std::uint16_t limit, std::optional<std::uint64_t> after, bool cursor_given);

// The platform calls, on the game's own path with the game id as written.
model::UpstreamRequest build_state_request(std::string_view game_id, const Admission& admission,
                                           std::string_view channel_key);
std::expected<model::UpstreamRequest, HostProblem> build_send_request(std::string_view game_id,
                                                                      const Admission& admission,
                                                                      std::string_view channel_key,
                                                                      std::string_view text, std::string_view key);
// The page's limit is 2 when the game gives none.
std::expected<model::UpstreamRequest, HostProblem> build_page_request(std::string_view game_id,
                                                                      const Admission& admission,
                                                                      std::string_view channel_key,
                                                                      const PageRequest& request);
std::uint16_t page_limit(const PageRequest& request);

}  // namespace vantor::host::channels
