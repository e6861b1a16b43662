/*
 * Translates account data between JSON and the C++ types. Enumerations and records are described
 * by tables that pair members with their wire names, Uuid and CaptchaToken have codecs that check
 * the text while reading, and the command_fields functions list what a sign-in command carries.
 * The tables and codecs are function-local statics, built at the first call and then shared by
 * reference, whereas the command field lists are built anew on each call.
 */
#include "auth/records.h"

#include "json/checked_codecs.h"
#include "json/secret_writer.h"
#include "json/source.h"
#include "json/writer.h"
#include "text/identifiers.h"

namespace vantor::auth {

using namespace json;

namespace {

// Gives -1 for a character that is no hex digit, which the caller must test before combining. Both
// cases are accepted: 'c' and 'C' give 2 + 10 = 12.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The length alone selects the form: 45 is a nine-character prefix plus 36, 38 is two braces plus
// 36, 36 is hyphenated and 32 is bare digits. Whatever stood behind the prefix or in the braces
// must then be hyphenated, so 32 bare digits in braces, 34 characters, are refused.
std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() == 45) {
        // Compared exactly: an upper-case prefix is refused, although upper-case hex digits are
        // not.
        if (!text.starts_with("urn:uuid:")) return std::nullopt;
        text.remove_prefix(9);
    } else if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    std::string_view digits = text;
    // Declared outside the branch because `digits` may view it until the end of the function.
    std::string compact;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < 36; ++i) {
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses both a missing hyphen at one of the four places and a stray one elsewhere.
            // Without its four hyphens the text leaves exactly 32 characters.
            if (hyphen != (text[i] == '-')) return std::nullopt;
            if (!hyphen) compact += text[i];
        }
        digits = compact;
    }
    // Catches the lengths that matched no form, the empty text included.
    if (digits.size() != 32) return std::nullopt;
    Uuid uuid;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex(digits[2 * i]);
        int lo = hex(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two digits make one byte, the high half first: "7f" gives 7 * 16 + 15 = 127. The largest
        // value, 255, still fits.
        uuid.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return uuid;
}

// Yields the same form whichever one was parsed, so equal identifiers have equal text.
std::string Uuid::to_string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        // These are byte positions, two digits each, so the hyphens follow digits 8, 12, 16 and 20
        // and the groups are 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

// The table is kept by hand: a new provider has a wire name only once its pair is added here.
const EnumSpec& json_enum(Tag<SignInProvider>) {
    static const EnumSpec spec =
        enum_spec(enum_names<SignInProvider>({{SignInProvider::apple, "apple"}, {SignInProvider::google, "google"}}));
    return spec;
}

// The texts are the wire format, not the numeric values. Reordering the enumerators leaves them as
// they are, but changing a text changes what the other side must understand.
const EnumSpec& json_enum(Tag<AccountStatus>) {
    static const EnumSpec spec =
        enum_spec(enum_names<AccountStatus>({{AccountStatus::signed_out, "signed_out"},
                                             {AccountStatus::restoring, "restoring"},
                                             {AccountStatus::signing_in, "signing_in"},
                                             {AccountStatus::signed_in, "signed_in"},
                                             {AccountStatus::signing_out, "signing_out"},
                                             {AccountStatus::sign_out_failed, "sign_out_failed"},
                                             {AccountStatus::error, "error"},
                                             {AccountStatus::rate_limited, "rate_limited"}}));
    return spec;
}

namespace account {

// Stands in namespace account because argument-dependent lookup with a Tag<Player> searches the
// namespace of Player. The key is "userId" although the member is user_id.
const RecordSpec& json_record(Tag<Player>) {
    static const RecordSpec spec = record<Player>(
        "Player", UnknownKeys::skip,
        {field<&Player::user_id>("userId"), field<&Player::name>("name"), field<&Player::handle>("handle")});
    return spec;
}

// Some texts, such as "rate_limited", also name an AccountStatus; the tag type keeps the two
// tables apart.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::unavailable, "unavailable"},
                                       {Problem::invalid_response, "invalid_response"},
                                       {Problem::session_expired, "session_expired"},
                                       {Problem::secure_storage, "secure_storage"},
                                       {Problem::keychain_locked, "keychain_locked"},
                                       {Problem::cancelled, "cancelled"},
                                       {Problem::timed_out, "timed_out"},
                                       {Problem::identity_changed, "identity_changed"},
                                       {Problem::busy, "busy"},
                                       {Problem::remote_sign_out, "remote_sign_out"},
                                       {Problem::remote_sign_out_everywhere, "remote_sign_out_everywhere"},
                                       {Problem::account_closed, "account_closed"},
                                       {Problem::account_deleted, "account_deleted"},
                                       {Problem::invalid_credentials, "invalid_credentials"},
                                       {Problem::email_not_confirmed, "email_not_confirmed"},
                                       {Problem::weak_password, "weak_password"},
                                       {Problem::invalid_email, "invalid_email"},
                                       {Problem::rate_limited, "rate_limited"},
                                       {Problem::email_taken, "email_taken"},
                                       {Problem::captcha_failed, "captcha_failed"},
                                       {Problem::email_sign_up_unavailable, "email_sign_up_unavailable"},
                                       {Problem::service_error, "service_error"},
                                       {Problem::app_update_required, "app_update_required"}}));
    return spec;
}

}  // namespace account

const EnumSpec& json_enum(Tag<SignUpOutcome>) {
    static const EnumSpec spec = enum_spec(enum_names<SignUpOutcome>(
        {{SignUpOutcome::confirm_email, "confirm_email"}, {SignUpOutcome::signed_in, "signed_in"}}));
    return spec;
}

// "deleteAfter" may be missing when read and is left out when written without a value. The
// optional player and problem are declared without these settings.
const RecordSpec& json_record(Tag<Account>) {
    static const RecordSpec spec =
        record<Account>("Account", UnknownKeys::skip,
                        {field<&Account::revision>("revision"), field<&Account::status>("status"),
                         field<&Account::player>("player"), field<&Account::problem>("problem"),
                         field<&Account::delete_after>("deleteAfter", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

}  // namespace vantor::auth

namespace vantor::json {

namespace {

Status refuse(Source& source, std::string_view message) { return std::unexpected(source.error(std::string(message))); }

// Reduces the validator's result to yes or no, the form in which the CAPTCHA codec passes its
// check.
bool visible_ascii_token(std::string_view text) { return text::validate_visible_ascii(text).has_value(); }

}  // namespace

// Reads any text form that Uuid::parse accepts but writes only the hyphenated lower-case one, so a
// value may come back spelled differently from how it arrived.
const Codec& CodecFor<auth::Uuid>::get() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::string) {
                // The unwanted value is consumed before the type error is made. If skipping fails,
                // that failure is returned in its place.
                if (auto ok = source.skip(); !ok) return ok;
                return refuse(source, "invalid type, expected a UUID string");
            }
            std::string text;
            if (auto ok = source.take_string(text); !ok) return ok;
            // Parsed into a separate optional first, so the target keeps its old value when the
            // text is refused.
            auto uuid = auth::Uuid::parse(text);
            if (!uuid) return refuse(source, "invalid UUID");
            *static_cast<auth::Uuid*>(out) = *uuid;
            return {};
        },
        [](std::string& out, const void* in) { write_string(out, static_cast<const auth::Uuid*>(in)->to_string()); },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& CodecFor<auth::CaptchaToken>::get() {
    static const Codec codec{
        [](Source& source, void* out) {
            // The answer is read straight into its SecretText member and written through
            // write_secret, so this codec makes no ordinary string of it.
            return read_checked_secret(source, static_cast<auth::CaptchaToken*>(out)->text, visible_ascii_token,
                                       "Invalid CAPTCHA answer");
        },
        [](std::string& out, const void* in) { write_secret(out, static_cast<const auth::CaptchaToken*>(in)->text); },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

}  // namespace vantor::json

namespace vantor::protocol::command {

using namespace json;

// The member pointer fixes the type to read and the string its key. Command keys use underscores,
// unlike the camel case of the account record.
std::vector<FieldSpec> command_fields(Tag<AuthBegin>) { return {field<&AuthBegin::provider>("provider")}; }

std::vector<FieldSpec> command_fields(Tag<AuthPassword>) {
    return {field<&AuthPassword::email>("email"), field<&AuthPassword::password>("password"),
            field<&AuthPassword::captcha_token>("captcha_token"), field<&AuthPassword::attempt>("attempt")};
}

// The same four keys as AuthPassword, listed again because field<> is bound to the members of one
// struct.
std::vector<FieldSpec> command_fields(Tag<AuthSignUp>) {
    return {field<&AuthSignUp::email>("email"), field<&AuthSignUp::password>("password"),
            field<&AuthSignUp::captcha_token>("captcha_token"), field<&AuthSignUp::attempt>("attempt")};
}

// Carries no password: the address, the CAPTCHA answer and the attempt are enough.
std::vector<FieldSpec> command_fields(Tag<AuthResetPassword>) {
    return {field<&AuthResetPassword::email>("email"), field<&AuthResetPassword::captcha_token>("captcha_token"),
            field<&AuthResetPassword::attempt>("attempt")};
}

std::vector<FieldSpec> command_fields(Tag<AuthPasswordCancel>) {
    return {field<&AuthPasswordCancel::attempt>("attempt")};
}

// This attempt is an optional number, while the password commands carry a Uuid under the same key.
std::vector<FieldSpec> command_fields(Tag<AuthCancel>) { return {field<&AuthCancel::attempt>("attempt")}; }

}  // namespace vantor::protocol::command
