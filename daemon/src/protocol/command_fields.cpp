/*
 * Reads and writes command fields whose text must satisfy more than a JSON type. A codec takes the
 * value from the source, passes the text to a check that knows nothing of JSON (Uuid::parse,
 * visible_ascii_token or is_sound_test_token) and turns a failed check into an error of that same
 * source. The two secret types share read_checked_secret and differ in the check and the message
 * they give it. Writers emit the held value without checking it again.
 */
#include "protocol/command_fields.h"

#include "json/source.h"
#include "json/writer.h"

namespace vantor::protocol {

namespace {

// Gives 0 to 15, or -1 for any other character, which callers must test before combining digits.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64url(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

// The length alone selects the form: 45 is the 9-character prefix plus 36, 38 is two braces plus
// 36, and both are cut down to the hyphenated form handled below. The prefix must be in lower
// case, while hex digits may be in either case.
std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() == 45) {
        if (!text.starts_with("urn:uuid:")) return std::nullopt;
        text.remove_prefix(9);
    } else if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    // digits may come to view compact, so compact is declared out here to stay alive until the
    // bytes are read.
    std::string_view digits = text;
    std::string compact;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < 36; ++i) {
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses both a missing hyphen at these four places and a stray one elsewhere, which
            // leaves exactly 32 characters in compact.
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
        // The first digit of a pair is the high half: "7f" becomes 7 * 16 + 15 = 127.
        uuid.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return uuid;
}

std::string Uuid::to_string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        // Two digits per byte put the hyphens after 8, 12, 16 and 20 digits, the grouping that
        // parse expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

bool is_sound_test_token(std::string_view text) {
    // 43 characters hold 258 bits: 32 bytes and two bits that must be zero,
    // which also makes the text the one canonical encoding.
    if (text.size() != 43) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int v = base64url(text[i]);
        // Only the last character carries the two spare bits: a final "E" (4, binary 000100)
        // passes, a final "B" (1) does not. The padding sign "=" is outside the alphabet and is
        // refused as well.
        if (v < 0 || (i == 42 && (v & 0x3) != 0)) return false;
    }
    return true;
}

}  // namespace vantor::protocol

namespace vantor::json {

namespace {

Status refuse(Source& source, std::string_view message) { return std::unexpected(source.error(std::string(message))); }

// Reads a secret, then checks it; a refused secret is wiped with its holder.
template <typename T, bool (*Check)(std::string_view)>
Status read_checked_secret(Source& source, void* out, std::string_view message) {
    auto& holder = *static_cast<T*>(out);
    if (auto ok = codec_of<SecretText>().read(source, &holder.text); !ok) return ok;
    if (!Check(holder.text.view())) {
        // The text was read straight into the caller's holder, so it has to be emptied here or the
        // refused secret would remain there after the error.
        holder.text.clear();
        return refuse(source, message);
    }
    return {};
}

// The range leaves out the space (0x20), control characters and DEL (0x7F); bytes of 0x80 and
// above, as in non-ASCII UTF-8, exceed 0x7E and fail too. A length of 2048 passes, 2049 does not.
bool visible_ascii_token(std::string_view text) {
    if (text.empty() || text.size() > 2048) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E) return false;
    }
    return true;
}

}  // namespace

const Codec& CodecFor<protocol::Uuid>::get() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            if (*kind != Kind::string) {
                // The wrong-typed value is consumed first; if it cannot be skipped, that error is
                // returned instead of the type error.
                if (auto ok = source.skip(); !ok) return ok;
                return refuse(source, "invalid type, expected a UUID string");
            }
            std::string text;
            if (auto ok = source.take_string(text); !ok) return ok;
            auto uuid = protocol::Uuid::parse(text);
            // The output is assigned only after a successful parse, so a refused text leaves the
            // field as it was.
            if (!uuid) return refuse(source, "invalid UUID");
            *static_cast<protocol::Uuid*>(out) = *uuid;
            return {};
        },
        [](std::string& out, const void* in) { write_string(out, static_cast<const protocol::Uuid*>(in)->to_string()); },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& CodecFor<protocol::CaptchaToken>::get() {
    static const Codec codec{
        [](Source& source, void* out) {
            return read_checked_secret<protocol::CaptchaToken, visible_ascii_token>(source, out, "Invalid CAPTCHA answer");
        },
        [](std::string& out, const void* in) {
            write_string(out, static_cast<const protocol::CaptchaToken*>(in)->text.view());
        },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& CodecFor<protocol::Invitation>::get() {
    static const Codec codec{
        [](Source& source, void* out) {
            return read_checked_secret<protocol::Invitation, protocol::is_sound_test_token>(source, out,
                                                                                          "invalid invitation");
        },
        [](std::string& out, const void* in) {
            write_string(out, static_cast<const protocol::Invitation*>(in)->text.view());
        },
        [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

}  // namespace vantor::json
