#pragma once

// The authentication service's token answer and the credentials kept in the
// protected session file. Tokens are read straight into wiped buffers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/secret_text.h"

namespace vantor::auth {

struct TokenUser {
    std::string id;
    bool operator==(const TokenUser&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TokenUser>);

// Other members are ignored; a missing or mistyped one makes it unreadable.
struct TokenResponse {
    json::SecretText access_token;
    std::string token_type;
    std::uint64_t expires_in = 0;
    json::SecretText refresh_token;
    TokenUser user;
    bool operator==(const TokenResponse&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TokenResponse>);

// What the session file holds: every member required, no other allowed.
struct Stored {
    json::SecretText refresh_token;
    std::string subject;  // the authentication service's user id
    std::string user_id;  // the platform's player id
    bool operator==(const Stored&) const = default;
    Stored clone() const { return Stored{refresh_token.clone(), subject, user_id}; }
};
const json::RecordSpec& json_record(json::Tag<Stored>);

// An earlier client's record: read as no credentials, never written.
struct OlderStored {
    json::SecretText nonce;
    bool operator==(const OlderStored&) const = default;
};
const json::RecordSpec& json_record(json::Tag<OlderStored>);

json::Result<TokenResponse> read_token_response(std::string_view body);

// The session file's plaintext: `null`, the current record or the older
// one. Nothing for `null` and the older record.
json::Result<std::optional<Stored>> read_stored_session(std::string_view text);
// `null` for none; members in their order.
void write_stored_session(std::string& out, const Stored* credentials);

}  // namespace vantor::auth
