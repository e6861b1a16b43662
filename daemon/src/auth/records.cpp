#include "auth/records.h"

#include "json/checked_codecs.h"
#include "json/source.h"
#include "json/writer.h"

namespace vantor::auth {

using namespace json;

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() == 45) {
        if (!text.starts_with("urn:uuid:")) return std::nullopt;
        text.remove_prefix(9);
    } else if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    std::string_view digits = text;
    std::string compact;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < 36; ++i) {
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen != (text[i] == '-')) return std::nullopt;
            if (!hyphen) compact += text[i];
        }
        digits = compact;
    }
    if (digits.size() != 32) return std::nullopt;
    Uuid uuid;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex(digits[2 * i]);
        int lo = hex(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        uuid.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return uuid;
}

std::string Uuid::to_string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

const EnumSpec& json_enum(Tag<SignInProvider>) {
    static const EnumSpec spec =
        enum_spec(enum_names<SignInProvider>({{SignInProvider::apple, "apple"}, {SignInProvider::google, "google"}}));
    return spec;
}

}  // namespace vantor::auth

namespace vantor::json {

namespace {

Status refuse(Source& source, std::string_view message) { return std::unexpected(source.error(std::string(message))); }

bool visible_ascii_token(std::string_view text) {
    if (text.empty() || text.size() > 2048) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E) return false;
    }
    return true;
}

}  // namespace

const Codec& CodecFor<auth::Uuid>::get() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::string) {
                if (auto ok = source.skip(); !ok) return ok;
                return refuse(source, "invalid type, expected a UUID string");
            }
            std::string text;
            if (auto ok = source.take_string(text); !ok) return ok;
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
    static const Codec codec{[](Source& source, void* out) {
                                 return read_checked_secret(source, static_cast<auth::CaptchaToken*>(out)->text,
                                                            visible_ascii_token, "Invalid CAPTCHA answer");
                             },
                             [](std::string& out, const void* in) {
                                 write_string(out, static_cast<const auth::CaptchaToken*>(in)->text.view());
                             },
                             [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

}  // namespace vantor::json

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<AuthBegin>) { return {field<&AuthBegin::provider>("provider")}; }

std::vector<FieldSpec> command_fields(Tag<AuthPassword>) {
    return {field<&AuthPassword::email>("email"), field<&AuthPassword::password>("password"),
            field<&AuthPassword::captcha_token>("captcha_token"), field<&AuthPassword::attempt>("attempt")};
}

std::vector<FieldSpec> command_fields(Tag<AuthSignUp>) {
    return {field<&AuthSignUp::email>("email"), field<&AuthSignUp::password>("password"),
            field<&AuthSignUp::captcha_token>("captcha_token"), field<&AuthSignUp::attempt>("attempt")};
}

std::vector<FieldSpec> command_fields(Tag<AuthResetPassword>) {
    return {field<&AuthResetPassword::email>("email"), field<&AuthResetPassword::captcha_token>("captcha_token"),
            field<&AuthResetPassword::attempt>("attempt")};
}

std::vector<FieldSpec> command_fields(Tag<AuthPasswordCancel>) {
    return {field<&AuthPasswordCancel::attempt>("attempt")};
}

std::vector<FieldSpec> command_fields(Tag<AuthCancel>) { return {field<&AuthCancel::attempt>("attempt")}; }

}  // namespace vantor::protocol::command
