/*
 * Maps the JSON members of the platform's account answers to struct fields and reads whole bodies
 * through those maps. Each json_record overload is picked by its Tag type and describes one
 * struct; the read functions only name the struct and leave the work to read_text.
 */
#include "auth/web_records.h"

namespace vantor::auth {

using namespace json;

const RecordSpec& json_record(Tag<Error>) {
    // Built on the first call, once even if threads arrive together, and kept until the program
    // ends, so the returned reference stays valid.
    static const RecordSpec spec =
        record<Error>("Error", UnknownKeys::skip,
                      {field<&Error::code>("code"), field<&Error::delete_after>("deleteAfter"),
                       field<&Error::retry_after_seconds>("retryAfterSeconds")});
    return spec;
}

const RecordSpec& json_record(Tag<Envelope>) {
    // The one member is itself an Error, whose members have their own record above.
    static const RecordSpec spec = record<Envelope>("Envelope", UnknownKeys::skip, {field<&Envelope::error>("error")});
    return spec;
}

const RecordSpec& json_record(Tag<Issued>) {
    static const RecordSpec spec = record<Issued>(
        "Issued", UnknownKeys::skip,
        {field<&Issued::access_token>("accessToken"), field<&Issued::token_type>("tokenType"),
         field<&Issued::expires_in>("expiresIn"), field<&Issued::user_id>("userId"), field<&Issued::client>("client")});
    return spec;
}

const RecordSpec& json_record(Tag<Identity>) {
    static const RecordSpec spec =
        record<Identity>("Identity", UnknownKeys::skip,
                         {field<&Identity::user_id>("userId"), field<&Identity::display_name>("displayName"),
                          field<&Identity::handle>("handle"), field<&Identity::is_guest>("isGuest")});
    return spec;
}

Result<Envelope> read_error_envelope(std::string_view body) { return read_text<Envelope>(body); }
Result<Issued> read_issued(std::string_view body) { return read_text<Issued>(body); }
Result<Identity> read_identity(std::string_view body) { return read_text<Identity>(body); }

}  // namespace vantor::auth
