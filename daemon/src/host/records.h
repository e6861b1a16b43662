#pragma once

// The Player Host's small text forms: the permissions a game can hold, the
// outcome of showing a game's consent prompt, and how a read from a game's
// pipe treats a broken pipe.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "json/codec.h"

namespace vantor::host {

// What a platform problem adds for the game; each part only when given.
struct ProblemDetail {
    std::optional<std::string> fix;
    std::optional<std::string> docs_url;
    std::optional<std::string> scope;
    std::optional<std::uint64_t> resets_at_unix_ms;  // positive only
    bool operator==(const ProblemDetail&) const = default;
};

// The Player Host's error, answered to the game as its problem answer.
struct HostProblem {
    std::uint16_t status = 0;
    std::string code;
    std::string message;
    bool retryable = false;
    std::optional<ProblemDetail> detail;
    bool operator==(const HostProblem&) const = default;

    static HostProblem make(std::uint16_t status, std::string_view code, std::string_view message) {
        return HostProblem{status, std::string(code), std::string(message), false, std::nullopt};
    }
};

// A record read from a game's payload or the platform's answer, or the one
// problem the caller is answered with whatever the reader said.
template <typename T>
std::expected<T, HostProblem> read_or_problem(json::Value&& value, std::uint16_t status, std::string_view code,
                                              std::string_view message) {
    auto read = json::read_value<T>(std::move(value), json::kHostWireReading);
    if (!read) return std::unexpected(HostProblem::make(status, code, message));
    return std::move(*read);
}

enum class Permission : std::uint8_t {
    social_friends_read,
    social_messages_read,
    social_messages_send,
    social_messages_read_state_write,
    game_chat_send,
    device_microphone,
};
const json::EnumSpec& json_enum(json::Tag<Permission>);
std::string_view permission_text(Permission permission);

enum class ConsentOutcome : std::uint8_t { presented, dismissed, unavailable };
const json::EnumSpec& json_enum(json::Tag<ConsentOutcome>);

// The answer to "request_game_consent": {"presentation": outcome}.
struct ConsentAnswer {
    ConsentOutcome presentation = ConsentOutcome::unavailable;
    bool operator==(const ConsentAnswer&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ConsentAnswer>);

// A read whose peer has gone (EPIPE, ECONNRESET) is the end of the data:
// 0 bytes. Every other outcome passes unchanged.
std::expected<std::size_t, std::error_code> pipe_read_end(std::expected<std::size_t, std::error_code> read);

}  // namespace vantor::host
