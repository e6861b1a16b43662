/*
 * Describes the token service's answers and the stored session as JSON records. Stored text may be
 * null, the current record or an older one; only the current one yields credentials. Writing
 * produces null or the current record, both of which the reader accepts.
 */
#include "auth/session_records.h"

namespace vantor::auth {

using namespace json;

const RecordSpec& json_record(Tag<TokenUser>) {
    static const RecordSpec spec = record<TokenUser>("TokenUser", UnknownKeys::skip, {field<&TokenUser::id>("id")});
    return spec;
}

const RecordSpec& json_record(Tag<TokenResponse>) {
    static const RecordSpec spec = record<TokenResponse>(
        "TokenResponse", UnknownKeys::skip,
        {field<&TokenResponse::access_token>("access_token"), field<&TokenResponse::token_type>("token_type"),
         field<&TokenResponse::expires_in>("expires_in"), field<&TokenResponse::refresh_token>("refresh_token"),
         field<&TokenResponse::user>("user")},
        false);
    return spec;
}

// Unknown keys are refused here, unlike in the other records, so text with additional keys does
// not pass as a current session.
const RecordSpec& json_record(Tag<Stored>) {
    static const RecordSpec spec =
        record<Stored>("Stored", UnknownKeys::refuse,
                       {field<&Stored::refresh_token>("refresh_token"), field<&Stored::subject>("subject"),
                        field<&Stored::user_id>("user_id")},
                       false);
    return spec;
}

const RecordSpec& json_record(Tag<OlderStored>) {
    static const RecordSpec spec =
        record<OlderStored>("KeycloakPlayerRealm", UnknownKeys::skip, {field<&OlderStored::nonce>("nonce")}, false);
    return spec;
}

Result<TokenResponse> read_token_response(std::string_view body) { return read_text<TokenResponse>(body); }

namespace {

bool is_null_document(std::string_view text) {
    // The four characters JSON allows as white space, so " null\n" still counts as null.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text == "null";
}

}  // namespace

Result<std::optional<Stored>> read_stored_session(std::string_view text) {
    if (is_null_document(text)) return std::optional<Stored>{};
    auto current = read_text<Stored>(text);
    if (current) return std::optional<Stored>(std::move(*current));
    // An older record is recognised but yields no credentials, so the caller sees an empty result
    // and not an error. It is tried only after the current form has failed.
    if (read_text<OlderStored>(text)) return std::optional<Stored>{};
    // Keeps the failure of the first read and replaces only its message, as the text matched
    // neither form.
    auto failure = current.error();
    failure.message = "data did not match any variant of untagged enum Envelope";
    return std::unexpected(std::move(failure));
}

void write_stored_session(std::string& out, const Stored* credentials) {
    // A null pointer stands for no session, and read_stored_session turns the written "null" back
    // into an empty optional.
    if (!credentials) {
        out += "null";
        return;
    }
    write(out, *credentials);
}

}  // namespace vantor::auth
