/*
 * Fetches a signed launch for an allocation grant, checks it and hands back the JSON text to
 * deliver. deliver_launch runs the steps in order: classify_launch_answer sorts the status,
 * payload_to_json decodes the envelope and holds its two copies of the payload against each other,
 * accept_payload checks form, time and binding, and write_payload_json writes the accepted fields
 * anew. A step that fails ends the run with a LaunchFailure. The payload carries a join ticket, so
 * the buffers and JSON copies made on the way are zeroed before they are freed, and the code
 * avoids moves and copies that would leave its bytes behind.
 */
#include "host/launch/delivery.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <charconv>

#include "host/upstream_wire/upstream_wire.h"
#include "json/value.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/launch.pb.h"
#include "text/utf8.h"

namespace vantor::launch {

namespace {

namespace v1 = platform::v1;

// 9007199254740991, the largest integer up to which a double holds every whole number exactly.
// is_well_formed holds the generation and both times to it, so a reader that keeps JSON numbers as
// doubles sees the same values.
constexpr std::int64_t kSafeMax = (std::int64_t{1} << 53) - 1;
constexpr std::size_t kPayloadTextLimit = 16384;

void wipe_string(std::string& text) {
    // Growing to the full capacity does not reallocate, and it brings bytes left past the current
    // size by an earlier, longer text under the wipe. sodium_memzero is used because a plain
    // memset before a clear may be optimised away.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

// The envelope's texts, every one of which may hold a part of the payload.
void wipe_envelope(v1::SignedLaunchEnvelope& envelope) {
    wipe_string(*envelope.mutable_payload_b64());
    wipe_string(*envelope.mutable_sig());
    // The mutable_ accessors create a submessage that is absent, so presence is asked before each
    // one is entered.
    if (!envelope.has_payload()) return;
    auto& p = *envelope.mutable_payload();
    wipe_string(*p.mutable_receipt_id());
    if (p.has_principal()) wipe_string(*p.mutable_principal()->mutable_user_id());
    if (p.has_allocation()) {
        auto& a = *p.mutable_allocation();
        wipe_string(*a.mutable_session_id());
        wipe_string(*a.mutable_world_id());
        if (a.has_endpoint()) {
            wipe_string(*a.mutable_endpoint()->mutable_host());
            wipe_string(*a.mutable_endpoint()->mutable_web_url());
        }
    }
    if (p.has_join_grant()) wipe_string(*p.mutable_join_grant()->mutable_ticket());
    if (p.has_client_artifact()) wipe_string(*p.mutable_client_artifact()->mutable_uri());
}

// The characters with Unicode's White_Space property. is_bounded_text asks this only of the first
// and last character, so white space inside a text is not refused by it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at `at`; none for an ill-formed one.
std::optional<char32_t> next_char(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's top bits give the length. A continuation byte (0x80 to 0xBF) and a byte from
    // 0xF8 up match no pattern and give 0, which is refused below. The caller must pass an offset
    // inside the text.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The mask drops the length bits, and each further byte adds six: C3 A9 starts as 3, then 3 <<
    // 6 with 0x29 gives 0xE9.
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b >> 6) != 0x2) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses a character written longer than it needs, such as C0 80, which decodes to 0 where
    // two bytes need at least 0x80. Surrogates and values past the end of Unicode go the same way.
    // The offset moves on only after this.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    at += length;
    return c;
}

bool is_lower_hex64(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only for a character is_hex has accepted; anything else falls through to the last line and gives
// a meaningless number.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and an empty text gives one empty part.
// The callers rely on that to refuse doubled or trailing separators. The parts are views into the
// caller's text.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto found = text.find(at);
        parts.push_back(text.substr(0, found));
        if (found == std::string_view::npos) return parts;
        text.remove_prefix(found + 1);
    }
}

// Upper case is refused, not folded, so a host has one accepted spelling. The empty label is
// refused too, which rules out a trailing dot.
bool is_dns_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::ranges::all_of(label, [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; });
}

// A decimal number 0..255 without a leading zero.
bool is_octet(std::string_view label) {
    // At most three digits reach from_chars, so the conversion cannot fail and its result needs no
    // check.
    if (label.empty() || label.size() > 3 || !std::ranges::all_of(label, is_digit)) return false;
    if (label.size() > 1 && label.front() == '0') return false;
    int value = 0;
    std::from_chars(label.data(), label.data() + label.size(), value);
    return value <= 255;
}

bool is_host_without_colon(std::string_view text) {
    const auto labels = split(text, '.');
    const bool all_digits = labels.size() == 4 && std::ranges::all_of(labels, [](std::string_view label) {
                                return !label.empty() && std::ranges::all_of(label, is_digit);
                            });
    if (all_digits) return std::ranges::all_of(labels, is_octet);
    return std::ranges::all_of(labels, is_dns_label);
}

// A port written exactly as its decimal form, 1 to 65535.
bool is_exact_port(std::string_view text) {
    // Five digits at most keep the value within 99999, so the conversion cannot overflow. The
    // leading zero test also turns away 0 itself.
    if (text.empty() || text.size() > 5 || text.front() == '0' || !std::ranges::all_of(text, is_digit)) return false;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= 1 && value <= 65535;
}

// The same digits with leading zeros allowed.
bool is_loose_port(std::string_view text) {
    if (text.empty() || !std::ranges::all_of(text, is_digit)) return false;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Counted after the zeros are gone: 000443 becomes 443 and passes, while six digits that
    // remain are past 65535 in any case.
    if (text.size() > 5) return false;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= 1 && value <= 65535;
}

bool same_text(const json::Value& value, std::string_view expected) {
    return value.kind() == json::Kind::string && value.as_string() == expected;
}

// The parsed JSON copy against the object the message stands for: the same
// keys once each, in any order, texts byte for byte and numbers by the text
// they were written with.
bool same_value(const json::Value& parsed, const json::Value& built) {
    if (parsed.kind() != built.kind()) return false;
    switch (built.kind()) {
    case json::Kind::object: {
        const auto& have = parsed.as_object();
        const auto& want = built.as_object();
        // Equal sizes, together with each wanted key found exactly once, leave no room for an
        // extra key. The search runs on after a match so that a repeated key is noticed, even when
        // both values agree.
        if (have.size() != want.size()) return false;
        for (const auto& member : want) {
            const json::Value* found = nullptr;
            for (const auto& candidate : have) {
                if (candidate.key != member.key) continue;
                if (found != nullptr) return false;
                found = &candidate.value;
            }
            if (found == nullptr || !same_value(*found, member.value)) return false;
        }
        return true;
    }
    // Compared as written, so 2.0 or 2e0 does not match a built 2.
    case json::Kind::number: return parsed.as_number().text == built.as_number().text;
    case json::Kind::string: return parsed.as_string() == built.as_string();
    // built_object makes only objects, numbers and strings, so a null, a boolean or an array can
    // have no match.
    default: return false;
    }
}

// Members are moved in one by one: an initializer list would copy each
// value and free the copies unwiped, the join ticket among them.
void add(json::Object& object, std::string key, json::Value value) {
    object.push_back(json::Member{std::move(key), std::move(value)});
}

// Builds the JSON that the message should equal, for same_value to compare. The submessages must
// have been found present beforehand, since an absent one would read as empty texts and zeros. The
// result holds the ticket, and the caller has to wipe it.
json::Value built_object(const v1::LaunchPayload& p) {
    const auto& a = p.allocation();
    const auto& e = a.endpoint();
    const auto& c = p.client_artifact();
    json::Object endpoint;
    add(endpoint, "host", json::Value(e.host()));
    add(endpoint, "port", json::Value::from_u64(e.port()));
    // An empty text in the message stands for a key left out. The JSON copy must then lack the key
    // as well: "webUrl":"" would make the member counts differ.
    if (!e.web_url().empty()) add(endpoint, "webUrl", json::Value(e.web_url()));
    json::Object artifact;
    add(artifact, "uri", json::Value(c.uri()));
    add(artifact, "sha256", json::Value(c.sha256()));
    if (!c.composition_id().empty()) add(artifact, "compositionId", json::Value(c.composition_id()));
    if (!c.schema_hash().empty()) add(artifact, "schemaHash", json::Value(c.schema_hash()));
    json::Object principal;
    add(principal, "userId", json::Value(p.principal().user_id()));
    json::Object game;
    add(game, "gameId", json::Value(p.game().game_id()));
    add(game, "gameSlug", json::Value(p.game().game_slug()));
    json::Object allocation;
    add(allocation, "buildId", json::Value(a.build_id()));
    add(allocation, "releaseId", json::Value(a.release_id()));
    add(allocation, "worldId", json::Value(a.world_id()));
    add(allocation, "sessionId", json::Value(a.session_id()));
    add(allocation, "connectionGeneration", json::Value::from_u64(a.connection_generation()));
    add(allocation, "endpoint", json::Value(std::move(endpoint)));
    json::Object grant;
    add(grant, "ticket", json::Value(p.join_grant().ticket()));
    json::Object out;
    add(out, "v", json::Value::from_u64(p.v()));
    add(out, "type", json::Value(p.type()));
    add(out, "aud", json::Value(p.aud()));
    add(out, "receiptId", json::Value(p.receipt_id()));
    add(out, "principal", json::Value(std::move(principal)));
    add(out, "game", json::Value(std::move(game)));
    add(out, "allocation", json::Value(std::move(allocation)));
    add(out, "joinGrant", json::Value(std::move(grant)));
    add(out, "clientArtifact", json::Value(std::move(artifact)));
    add(out, "issuedAt", json::Value::from_i64(p.issued_at()));
    add(out, "expiresAt", json::Value::from_i64(p.expires_at()));
    return json::Value(std::move(out));
}

// JSON string escaping as JSON.stringify writes it.
void put_string(std::vector<std::uint8_t>& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.insert(out.end(), {'\\', '"'}); break;
        case '\\': out.insert(out.end(), {'\\', '\\'}); break;
        case '\b': out.insert(out.end(), {'\\', 'b'}); break;
        case '\t': out.insert(out.end(), {'\\', 't'}); break;
        case '\n': out.insert(out.end(), {'\\', 'n'}); break;
        case '\f': out.insert(out.end(), {'\\', 'f'}); break;
        case '\r': out.insert(out.end(), {'\\', 'r'}); break;
        default:
            if (c < 0x20) {
                out.insert(out.end(), {'\\', 'u', '0', '0', static_cast<std::uint8_t>(kHex[c >> 4]),
                                       static_cast<std::uint8_t>(kHex[c & 0xF])});
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void put_raw(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The comma belongs to the key and not to the value before it, so the first key after each opening
// brace must pass true.
void put_key(std::vector<std::uint8_t>& out, std::string_view key, bool first = false) {
    if (!first) out.push_back(',');
    put_string(out, key);
    out.push_back(':');
}

template <typename Int>
void put_number(std::vector<std::uint8_t>& out, Int value) {
    // A 64-bit value takes at most 20 characters, sign included, so to_chars has room and its
    // error is not read.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.insert(out.end(), digits, end);
}

}  // namespace

WipedBytes& WipedBytes::operator=(WipedBytes&& other) noexcept {
    if (this != &other) {
        // Moving into a vector frees its old storage as it is, so the old bytes are wiped first.
        // Without the self test, assigning an object to itself would wipe the very bytes it should
        // keep.
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void WipedBytes::wipe() noexcept {
    // The buffer may have been cut down after use, as payload_to_json does once it knows the
    // decoded length. Growing back to the capacity brings those bytes under the wipe, and it does
    // not reallocate, so nothing can throw in this noexcept function.
    bytes_.resize(bytes_.capacity());
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
    bytes_.clear();
    bytes_.shrink_to_fit();
}

// None means the answer can be decoded; otherwise the failure to report. A failure gets a name of
// its own only when status, code and the retryable flag agree, and the rest become
// launch_unavailable.
std::optional<LaunchFailure> classify_launch_answer(std::uint16_t status, bool protobuf,
                                                    std::span<const std::uint8_t> body) {
    // Settled by the status alone: the body of such an answer is not looked at.
    if (status == 429 || status >= 500) return LaunchFailure::temporarily_unavailable;
    if (status == 200) return protobuf ? std::nullopt : std::optional(LaunchFailure::launch_unavailable);
    if (status != 404 && status != 409) return LaunchFailure::launch_unavailable;
    auto problem = upstream_wire::problem_to_json(body);
    if (!problem) return LaunchFailure::launch_unavailable;
    const json::Value* error = problem->kind() == json::Kind::object ? problem->find("error") : nullptr;
    if (error == nullptr || error->kind() != json::Kind::object) return LaunchFailure::launch_unavailable;
    const json::Value* retryable = error->find("retryable");
    const json::Value* code = error->find("code");
    // Two flags and not one, because a missing or non-boolean retryable is neither true nor false
    // and must match no named failure.
    const bool is_true = retryable != nullptr && retryable->kind() == json::Kind::boolean && retryable->as_bool();
    const bool is_false = retryable != nullptr && retryable->kind() == json::Kind::boolean && !retryable->as_bool();
    // The one named code that has to come with retryable true. A 409 with world_unavailable and
    // retryable true falls to the next test and ends as launch_unavailable.
    if (status == 409 && is_true && code != nullptr && same_text(*code, "web_transport_unavailable"))
        return LaunchFailure::web_transport_unavailable;
    if (!is_false || code == nullptr || code->kind() != json::Kind::string) return LaunchFailure::launch_unavailable;
    const std::string& text = code->as_string();
    if (status == 404)
        return text == "session_not_found" ? LaunchFailure::session_not_found : LaunchFailure::launch_unavailable;
    if (text == "world_unavailable") return LaunchFailure::world_unavailable;
    if (text == "release_unavailable") return LaunchFailure::release_unavailable;
    if (text == "credential_superseded") return LaunchFailure::credential_superseded;
    if (text == "launch_request_conflict") return LaunchFailure::launch_request_conflict;
    return LaunchFailure::launch_unavailable;
}

// The envelope carries the payload twice, as a message and as base64 of its JSON text. Both must
// say the same, and it is the decoded JSON text that is returned, for accept_payload to parse.
std::expected<WipedBytes, LaunchFailure> payload_to_json(std::span<const std::uint8_t> body) {
    auto decoded = proto::decode_signed_launch_envelope(body);
    if (!decoded) return std::unexpected(LaunchFailure::launch_unavailable);
    // Declared right after the decode succeeds, so its destructor wipes the envelope on every
    // return below, the early ones included. It refers to decoded, which is declared earlier and
    // so outlives it.
    struct WipeEnvelope {
        v1::SignedLaunchEnvelope& envelope;
        ~WipeEnvelope() { wipe_envelope(envelope); }
    } wipe_envelope_later{*decoded};
    const v1::SignedLaunchEnvelope& envelope = *decoded;
    if (!envelope.has_payload()) return std::unexpected(LaunchFailure::launch_unavailable);
    const auto& p = envelope.payload();
    // Protobuf reads an absent submessage as one full of defaults, so presence has to be tested
    // here before built_object reads the fields.
    if (!p.has_principal() || !p.has_game() || !p.has_allocation() || !p.allocation().has_endpoint() ||
        !p.has_join_grant() || !p.has_client_artifact())
        return std::unexpected(LaunchFailure::launch_unavailable);

    const std::string& b64 = envelope.payload_b64();
    WipedBytes text;
    // Four base64 characters give three bytes, and the extra three cover a short tail: 8
    // characters decode to at most 6 bytes and get room for 9. Room for the whole text up front
    // means the buffer does not move while it holds the payload.
    text.buffer().resize(b64.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, the decoder may stop at a foreign character and still
    // report success. Comparing that pointer with the end of the text is what refuses trailing
    // bytes.
    if (sodium_base642bin(text.buffer().data(), text.buffer().size(), b64.data(), b64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size())
        return std::unexpected(LaunchFailure::launch_unavailable);
    text.buffer().resize(length);

    auto parsed = json::parse_content(text.text());
    if (!parsed) return std::unexpected(LaunchFailure::launch_unavailable);
    json::Value built = built_object(p);
    const bool same = same_value(*parsed, built);
    // Both copies hold the join ticket, so they are wiped before the result of the comparison is
    // acted on, and a mismatch leaves none behind.
    json::wipe_json_value(*parsed);
    json::wipe_json_value(built);
    if (!same) return std::unexpected(LaunchFailure::launch_unavailable);
    return text;
}

// max counts bytes, not characters. The text must be well-formed UTF-8, hold no byte below 0x20
// and no 0x7F, and neither begin nor end with white space.
bool is_bounded_text(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    std::size_t at = 0;
    std::optional<char32_t> first, last;
    while (at < text.size()) {
        const auto c = next_char(text, at);
        if (!c || *c < 0x20 || *c == 0x7F) return false;
        if (!first) first = c;
        last = c;
    }
    // Both hold a value here, since an empty text was refused at the top and the loop has
    // therefore run at least once.
    return !is_white_space(*first) && !is_white_space(*last);
}

bool is_launch_slug(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    // Underscore and hyphen may stand only inside: a-b passes, while -ab and ab_ do not. One
    // letter or digit alone is enough.
    const auto edge = [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c); };
    if (!edge(text.front()) || !edge(text.back())) return false;
    return std::ranges::all_of(text, [&](char c) { return edge(c) || c == '_' || c == '-'; });
}

// Writes the canonical IPv6 text of RFC 5952, except that the last 32 bits are always in hex. The
// groups 2001:db8:0:0:1:0:0:1 hold two runs of two zeros, and the first one is shortened:
// 2001:db8::1:0:0:1.
std::string format_ipv6(const std::array<std::uint8_t, 16>& address) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) groups[i] = (unsigned{address[2 * i]} << 8) | address[2 * i + 1];
    // The longest run of two or more zero groups, the first of equals.
    std::size_t best_start = 8, best_length = 0;
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && groups[j] == 0) ++j;
        // Strictly longer, so the first of equal runs stays. A single zero group is not shortened,
        // and best_start stays 8, an index the writing loop never reaches, when there is no run.
        if (j - i >= 2 && j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            // The loop's own step adds the last one. For ::1 the run is groups 0 to 6, so i
            // becomes 6, then 7, and the colon test below sees the "::" and adds none.
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out.push_back(':');
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (groups[i] >> shift) & 0xF;
            // Leading zeros are skipped, but the digit at shift 0 is written regardless, so a zero
            // group outside the run comes out as 0.
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            out.push_back(kHex[digit]);
        }
    }
    return out;
}

bool is_canonical_host(std::string_view text) {
    if (!is_bounded_text(text, 253)) return false;
    if (text.find(':') == std::string_view::npos) return is_host_without_colon(text);
    if (text.size() > 45) return false;
    // inet_pton needs a terminated string, which a view does not promise. is_bounded_text has
    // already refused a zero byte, so the copy cannot be cut short.
    const std::string copy(text);
    std::array<std::uint8_t, 16> address{};
    if (::inet_pton(AF_INET6, copy.c_str(), address.data()) != 1) return false;
    // Parsing and writing back accepts just one spelling per address: 2001:DB8::1 parses but comes
    // back in lower case and is refused. accept_payload can then compare hosts as plain text.
    return format_ipv6(address) == text;
}

// Accepts https with a canonical host, an optional exact port and a path that has at least its
// slash. User information fails as well, because an @ fits neither a host nor a port.
bool is_artifact_uri(std::string_view text) {
    if (!is_bounded_text(text, 4096)) return false;
    if (text.find_first_of("#?\\") != std::string_view::npos) return false;
    if (!text.starts_with("https://")) return false;
    std::string_view rest = text.substr(8);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view authority = rest.substr(0, slash);
    std::string_view host, port;
    bool has_port = false;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        // Brackets are for IPv6 only: a name such as [example.com] has no colon inside and is
        // refused.
        if (host.find(':') == std::string_view::npos) return false;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            // Kept apart from the text so that "host:" is told from "host": the first has an empty
            // port, which is_exact_port refuses.
            has_port = true;
        }
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            has_port = true;
        }
        if (host.find(':') != std::string_view::npos) return false;
    }
    if (!is_canonical_host(host) || (has_port && !is_exact_port(port))) return false;
    const std::string_view path = rest.substr(slash);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') continue;
        // Both digits must lie within the path, so a path that ends in %2 is refused. The escapes
        // are only checked, not decoded.
        if (i + 2 >= path.size() || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) return false;
        // An escape may not smuggle in a control byte that is_bounded_text refuses when plain: %0A
        // is 10 and fails, %20 is 32 and passes.
        const int byte = hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool is_world_web_url(std::string_view text, std::string_view world_id) {
    if (text.size() > 512 || !std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    bool plain = false;
    std::string_view rest;
    if (text.starts_with("wss://")) {
        rest = text.substr(6);
    } else if (text.starts_with("ws://")) {
        rest = text.substr(5);
        plain = true;
    } else {
        return false;
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view authority = rest.substr(0, slash);
    std::string_view host = authority;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        if (!is_loose_port(authority.substr(colon + 1))) return false;
    }
    // Without TLS only the machine itself may be named, by one of these two exact spellings.
    if (plain && host != "localhost" && host != "127.0.0.1") return false;
    if (host != "127.0.0.1" && (host.empty() || !std::ranges::all_of(split(host, '.'), is_dns_label))) return false;
    // Split before decoding, so an escaped slash in the world's name adds no segment:
    // /v1/worlds/a%2Fb/c has four, and a trailing slash would make a fifth.
    const auto segments = split(rest.substr(slash + 1), '/');
    if (segments.size() != 4 || segments[0] != "v1" || segments[1] != "worlds") return false;
    const std::string_view world = segments[2];
    const std::string_view connection = segments[3];
    if (world.empty() || !std::ranges::all_of(world, [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '%' || c == '-' ||
                   c == '.' || c == '_' || c == '~';
        }))
        return false;
    std::string decoded;
    for (std::size_t i = 0; i < world.size(); ++i) {
        // A percent sign without two hex digits behind it is kept as a plain character, so the
        // comparison with the world's id decides. a%2Fb becomes a/b.
        if (world[i] == '%' && i + 2 < world.size() && is_hex(world[i + 1]) && is_hex(world[i + 2])) {
            decoded.push_back(static_cast<char>(hex_value(world[i + 1]) * 16 + hex_value(world[i + 2])));
            i += 2;
        } else {
            decoded.push_back(world[i]);
        }
    }
    if (!vantor::text::is_valid_utf8(decoded) || decoded != world_id) return false;
    if (connection.empty() || connection.size() > 64) return false;
    return std::ranges::all_of(connection, [](char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || c == '-'; });
}

// Looks at the form of the payload alone; whether it belongs to this launch is for accept_payload
// to settle.
bool is_well_formed(const LaunchPayload& p) {
    const auto bounded = [](std::string_view text) { return is_bounded_text(text, 128); };
    const auto& a = p.allocation;
    const auto& c = p.client_artifact;
    // The composition id and the schema hash come as a pair: both empty or both valid. With only
    // one given, both of these are false and the payload fails.
    const bool pin_empty = c.composition_id.empty() && c.schema_hash.empty();
    const bool pin_given = bounded(c.composition_id) && is_lower_hex64(c.schema_hash);
    return p.v == 2 && p.type == "vantor.launch.v2" && p.aud == "lanternmoor-runtime" && bounded(p.receipt_id) &&
           bounded(p.principal.user_id) && bounded(p.game.game_id) && bounded(a.build_id) && bounded(a.release_id) &&
           bounded(a.world_id) && bounded(a.session_id) && is_launch_slug(p.game.game_slug) &&
           a.connection_generation >= 1 && a.connection_generation <= static_cast<std::uint64_t>(kSafeMax) &&
           is_canonical_host(a.endpoint.host.view()) && a.endpoint.port != 0 &&
           is_bounded_text(p.join_grant.ticket.view(), 8192) && is_artifact_uri(c.uri.view()) &&
           is_lower_hex64(c.sha256) && (pin_empty || pin_given) && p.issued_at >= 1 && p.issued_at <= kSafeMax &&
           p.expires_at <= kSafeMax && p.expires_at - p.issued_at >= 1 && p.expires_at - p.issued_at <= 60000;
}

std::expected<LaunchPayload, LaunchFailure> accept_payload(std::string_view text, const LaunchExpectation& expected,
                                                           const CurrentAllocation& allocation, std::int64_t now_ms) {
    const auto refused = std::unexpected(LaunchFailure::launch_unavailable);
    if (text.empty() || text.size() > kPayloadTextLimit) return refused;
    auto parsed = parse_launch_payload(text);
    if (!parsed || !is_well_formed(*parsed)) return refused;
    const LaunchPayload& p = *parsed;
    // The window includes its start and excludes its end: issued at 1000 and expiring at 61000, a
    // payload is good at 1000 and at 60999, not at 61000.
    if (now_ms < 0 || now_ms < p.issued_at || now_ms >= p.expires_at) return refused;
    const auto& a = p.allocation;
    const auto& c = p.client_artifact;
    // Ties the payload to this launch: the user, game, release, build and artifact to what was
    // expected, and the world, session, endpoint, ticket and generation to the grant. The build
    // must match on both sides. A single difference refuses the whole.
    const bool bound = p.principal.user_id == expected.user_id && p.game.game_id == expected.game_id &&
                       a.release_id == expected.release_id && a.build_id == expected.build_id &&
                       a.build_id == allocation.build_id && a.world_id == allocation.world_id &&
                       a.session_id == allocation.session_id &&
                       a.connection_generation == allocation.connection_generation &&
                       a.connection_generation == allocation.effective_generation &&
                       a.endpoint.host.view() == allocation.host && a.endpoint.port == allocation.port &&
                       p.join_grant.ticket.view() == allocation.join_ticket && c.sha256 == expected.artifact_sha256 &&
                       c.composition_id == expected.composition_id && c.schema_hash == expected.schema_hash;
    if (!bound) return refused;
    const bool composed = !expected.composition_id.empty();
    // A composed launch must carry no web URL, and a plain one must carry one for this world. An
    // empty URL is no way out for a plain launch, since it has no accepted scheme.
    if (composed ? !a.endpoint.web_url.empty() : !is_world_web_url(a.endpoint.web_url, allocation.world_id))
        return refused;
    return std::move(*parsed);
}

std::optional<WipedBytes> write_payload_json(const LaunchPayload& p) {
    const auto& a = p.allocation;
    const auto& c = p.client_artifact;
    // Room for every text escaped at its longest, so the buffer never moves
    // (a moved buffer would leave an unwiped copy behind).
    const std::size_t texts = p.type.size() + p.aud.size() + p.receipt_id.size() + p.principal.user_id.size() +
                              p.game.game_id.size() + p.game.game_slug.size() + a.build_id.size() +
                              a.release_id.size() + a.world_id.size() + a.session_id.size() + a.endpoint.host.size() +
                              a.endpoint.web_url.size() + p.join_grant.ticket.size() + c.uri.size() + c.sha256.size() +
                              c.composition_id.size() + c.schema_hash.size();
    WipedBytes written;
    auto& out = written.buffer();
    // Six bytes is the longest escape of one byte, and the 512 covers keys, quotes, punctuation
    // and numbers. A text member added to the payload has to be added to the sum above as well.
    out.reserve(std::max<std::size_t>(128, texts * 6 + 512));
    out.push_back('{');
    put_key(out, "v", true);
    put_number(out, p.v);
    put_key(out, "type");
    put_string(out, p.type);
    put_key(out, "aud");
    put_string(out, p.aud);
    put_key(out, "receiptId");
    put_string(out, p.receipt_id);
    put_key(out, "principal");
    put_raw(out, "{");
    put_key(out, "userId", true);
    put_string(out, p.principal.user_id);
    put_raw(out, "}");
    put_key(out, "game");
    put_raw(out, "{");
    put_key(out, "gameId", true);
    put_string(out, p.game.game_id);
    put_key(out, "gameSlug");
    put_string(out, p.game.game_slug);
    put_raw(out, "}");
    put_key(out, "allocation");
    put_raw(out, "{");
    put_key(out, "buildId", true);
    put_string(out, a.build_id);
    put_key(out, "releaseId");
    put_string(out, a.release_id);
    put_key(out, "worldId");
    put_string(out, a.world_id);
    put_key(out, "sessionId");
    put_string(out, a.session_id);
    put_key(out, "connectionGeneration");
    put_number(out, a.connection_generation);
    put_key(out, "endpoint");
    put_raw(out, "{");
    put_key(out, "host", true);
    put_string(out, a.endpoint.host.view());
    put_key(out, "port");
    put_number(out, a.endpoint.port);
    // Left out when empty, the same rule built_object follows; so are the two composition members
    // further down.
    if (!a.endpoint.web_url.empty()) {
        put_key(out, "webUrl");
        put_string(out, a.endpoint.web_url);
    }
    // Closes the endpoint and the allocation around it.
    put_raw(out, "}}");
    put_key(out, "joinGrant");
    put_raw(out, "{");
    put_key(out, "ticket", true);
    put_string(out, p.join_grant.ticket.view());
    put_raw(out, "}");
    put_key(out, "clientArtifact");
    put_raw(out, "{");
    put_key(out, "uri", true);
    put_string(out, c.uri.view());
    put_key(out, "sha256");
    put_string(out, c.sha256);
    if (!c.composition_id.empty()) {
        put_key(out, "compositionId");
        put_string(out, c.composition_id);
    }
    if (!c.schema_hash.empty()) {
        put_key(out, "schemaHash");
        put_string(out, c.schema_hash);
    }
    put_raw(out, "}");
    put_key(out, "issuedAt");
    put_number(out, p.issued_at);
    put_key(out, "expiresAt");
    put_number(out, p.expires_at);
    out.push_back('}');
    return written;
}

// The order matters: the grant is checked before the platform is asked, and the clock is read
// after it has answered.
std::expected<host::core::DeliveredLaunch, LaunchFailure> deliver_launch(const LaunchExpectation& expected,
                                                                         const host::core::AllocationGrant& grant,
                                                                         std::string_view key,
                                                                         const CarrierFetch& fetch,
                                                                         const ClockMs& now_ms) {
    const auto refused = std::unexpected(LaunchFailure::launch_unavailable);
    // A grant for another build, or one whose two generations differ or are zero, ends here
    // without a fetch.
    if (grant.build_id != expected.build_id || grant.effective_generation == 0 ||
        grant.effective_generation != grant.connection_generation)
        return refused;
    if (!fetch) return std::unexpected(LaunchFailure::temporarily_unavailable);
    auto fetched = fetch(grant.session_id, expected.build_id, grant.join_ticket.view(), key);
    if (!fetched)
        return std::unexpected(fetched.error() == 0 ? LaunchFailure::temporarily_unavailable
                                                    : LaunchFailure::launch_unavailable);
    if (auto failure = classify_launch_answer(fetched->status, fetched->protobuf, fetched->body.bytes()))
        return std::unexpected(*failure);
    auto text = payload_to_json(fetched->body.bytes());
    // Wiped before the decode's result is looked at, so the raw answer is gone on failure too.
    fetched->body.wipe();
    if (!text) return std::unexpected(text.error());
    // Read after the fetch, so the time the fetch took counts against the expiry. No clock, or a
    // clock without an answer, is reported as temporary.
    const auto now = now_ms ? now_ms() : std::nullopt;
    if (!now) return std::unexpected(LaunchFailure::temporarily_unavailable);
    // A plain artifact, or a composition with both its texts.
    const bool plain = expected.composition_id.empty() && expected.schema_hash.empty();
    // With only one of the two texts set, the expectation is neither plain nor composed and is
    // refused. accept_payload can then tell the two cases apart by the composition id alone.
    const bool composed = !expected.composition_id.empty() && !expected.schema_hash.empty();
    if (!plain && !composed) return refused;
    const CurrentAllocation allocation{.build_id = grant.build_id,
                                       .host = grant.host,
                                       .port = grant.port,
                                       .join_ticket = grant.join_ticket.view(),
                                       .session_id = grant.session_id,
                                       .world_id = grant.world_id,
                                       .effective_generation = grant.effective_generation,
                                       .connection_generation = grant.connection_generation};
    auto accepted = accept_payload(text->text(), expected, allocation, *now);
    if (!accepted) return std::unexpected(accepted.error());
    auto written = write_payload_json(*accepted);
    if (!written) return refused;
    // The text delivered is the one written from the checked fields, not the bytes the platform
    // sent.
    return host::core::DeliveredLaunch{json::SecretText(written->text()), accepted->issued_at, accepted->expires_at};
}

}  // namespace vantor::launch
