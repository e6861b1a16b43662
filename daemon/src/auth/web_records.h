#pragma once

// The platform's account answers: the error envelope of a failed call, the
// issued access token and the identity it belongs to. Read from the body's
// text; the senders judge the values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/secret_text.h"
#include "json/value.h"

namespace vantor::auth {

struct Error {
    std::string code;
    std::optional<std::string> delete_after;  // as sent; its user parses it
    // Kept as written: only plain decimal digits count as a delay.
    std::optional<json::Value> retry_after_seconds;
    bool operator==(const Error&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Error>);

struct Envelope {
    Error error;
    bool operator==(const Envelope&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Envelope>);

struct Issued {
    json::SecretText access_token;
    std::string token_type;
    std::uint64_t expires_in = 0;  // seconds from the answer's arrival
    std::string user_id;
    std::string client;
    bool operator==(const Issued&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Issued>);

struct Identity {
    std::string user_id;
    std::string display_name;
    std::optional<std::string> handle;
    bool is_guest = false;
    bool operator==(const Identity&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Identity>);

json::Result<Envelope> read_error_envelope(std::string_view body);
json::Result<Issued> read_issued(std::string_view body);
json::Result<Identity> read_identity(std::string_view body);

}  // namespace vantor::auth
