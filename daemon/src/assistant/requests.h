#pragma once

// What the assistant's senders share: the problem of a failed answer, the
// status answer's reader, the turn body and the decoder of a streamed turn
// answer (text/event-stream). None of them sends anything.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/records.h"
#include "json/value.h"

namespace vantor::assistant {

// For an answer outside 2xx: by status, then "/error/code" and "/error/reason".
Problem problem_from_status(std::uint16_t status, std::string_view body);

// The status answer, with the caller's player id; invalid_response when it
// is not JSON or "available", "consented" or "consentVersion" are wrong.
std::expected<reply::Status, Problem> read_status(std::string_view body, std::string_view player_id);

// The body of a turn, or nothing when the turn breaks a rule (the caller
// refuses it as invalid_request). The key is checked but not written.
std::optional<json::Value> turn_request_body(const TurnRequest& turn);

struct StreamEvent {
    std::string name;  // "message" when the stream named none
    std::string data;  // the data lines joined with LF
    bool operator==(const StreamEvent&) const = default;
};

// One per streamed answer: fed each chunk as it comes, gives the events the
// chunk completed. After invalid_response the stream is to be abandoned.
class EventStreamDecoder {
public:
    // A line, the pending bytes and an event's data are each bounded.
    static constexpr std::size_t kLimit = 262144;

    std::expected<std::vector<StreamEvent>, Problem> feed(std::span<const std::uint8_t> chunk);
    std::expected<std::vector<StreamEvent>, Problem> feed(std::string_view chunk);

private:
    bool take_line(std::string_view line, std::vector<StreamEvent>& out);

    std::string pending_;
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line end
    std::string event_;
    std::string data_;
    std::size_t data_lines_ = 0;
    std::size_t data_size_ = 0;
};

}  // namespace vantor::assistant
