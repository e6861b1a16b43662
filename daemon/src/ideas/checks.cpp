/*
 * Checks what a player sends before it goes out and what the platform answers before it is used,
 * without I/O or state kept between calls. Player input passes through the text, tag and image
 * functions, which give a verdict or the decoded bytes. A failed answer goes through `error_code`
 * and then `problem_from_status`; a successful one goes to the reader for its kind, which fails if
 * a required member is missing or of the wrong type. The small JSON helpers at the top return null
 * or none instead of failing, so the readers can chain them and test once.
 */
#include "ideas/checks.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "provider/field_checks.h"
#include "social/orders.h"
#include "text/checks.h"
#include "text/identifiers.h"
#include "text/url.h"
#include "text/utf8.h"

namespace vantor::ideas {

using idea::Problem;

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The number categories reach beyond 0 to 9: a superscript two, for instance, is U_OTHER_NUMBER
// and counts.
bool is_letter_or_number(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// `good` holds the verdict on the last character visited, so the result relies on the walk
// stopping once the callback returns false. "c++" passes, while "+c" fails because '+' is allowed
// only after the first character.
bool is_tag(std::string_view trimmed) {
    if (trimmed.empty() || text::count_characters(trimmed) > 32 || !text::is_valid_utf8(trimmed)) return false;
    bool first = true, good = true;
    text::for_each_character(trimmed, [&](char32_t c, std::string_view) {
        good = is_letter_or_number(c) || (!first && (c == ' ' || c == '&' || c == '\'' || c == '+' || c == '-'));
        first = false;
        return good;
    });
    return good;
}

const json::Value* member(const json::Value& value, std::string_view name) {
    return value.kind() == json::Kind::object ? value.find(name) : nullptr;
}

// Takes only numbers the parser classed as unsigned integers; a negative or fractional number
// gives none and is not converted.
std::optional<std::uint64_t> unsigned_of(const json::Value* value) {
    if (!value || value->kind() != json::Kind::number) return std::nullopt;
    if (value->as_number().cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return value->as_number().u;
}

bool is_bool(const json::Value* value) { return value && value->kind() == json::Kind::boolean; }
// A missing or non-boolean member counts as false, so a permission is granted only by an explicit
// true.
bool is_true(const json::Value* value) { return is_bool(value) && value->as_bool(); }

// Looks up a member of a member, giving null when either level is missing or the outer value is
// not an object.
const json::Value* pointer(const json::Value& value, std::string_view first, std::string_view second) {
    const json::Value* outer = member(value, first);
    return outer ? member(*outer, second) : nullptr;
}

// Names a slot may not set: the request's own framing, hop-by-hop fields,
// credentials and the host.
bool is_refused_header(std::string_view name) {
    std::string lower(name);
    // Header names ignore case, so the name is lower-cased before it is compared. The unsigned
    // char parameter matters because `std::tolower` is undefined for negative values other than
    // EOF.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view kRefused[] = {"authorization",     "cookie",     "host", "content-length",
                                             "transfer-encoding", "connection", "te",   "trailer",
                                             "upgrade",           "expect"};
    return std::ranges::find(kRefused, lower) != std::end(kRefused) || lower.starts_with("proxy-");
}

bool is_header_name(std::string_view name) {
    return !name.empty() && name.size() <= 64 &&
           std::ranges::all_of(name, [](char c) { return ascii_alnum(c) || c == '-'; });
}

// Refusing control bytes keeps CR and LF out, so a value cannot start another header line; tab is
// allowed. Without the cast, bytes from 0x80 up would be negative where char is signed and would
// be refused as control bytes.
bool is_header_value(std::string_view value) {
    return value.size() <= 2048 && std::ranges::none_of(value, [](char c) {
               const auto b = static_cast<unsigned char>(c);
               return (b < 0x20 && b != '\t') || b == 0x7F;
           });
}

// Every byte outside the alphabet maps to -1, '=' included. Since valid entries are 0 to 63,
// OR-ing several lookups gives a negative number exactly when at least one of them is invalid.
constexpr std::array<std::int8_t, 256> kBase64 = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

}  // namespace

bool is_valid_comment_body(std::string_view text) {
    return !text::is_blank(text) && text::count_characters(text) <= 2000 && !text::contains_nul_character(text);
}

bool is_valid_idea_title(std::string_view text) {
    const auto trimmed = text::trim_white_space(text);
    return !trimmed.empty() && text::count_characters(trimmed) <= 120 && !text::contains_nul_character(text);
}

bool is_valid_game_id(std::string_view text) {
    return !text.empty() && text.size() <= 128 && ascii_alnum(text.front()) && std::ranges::all_of(text, [](char c) {
        return ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
    });
}

// Tags are compared after trimming and lower-casing, so "RPG" and " rpg " count as duplicates. An
// empty list is valid.
bool are_valid_tags(std::span<const std::string> tags) {
    if (tags.size() > 5) return false;
    std::vector<std::string> lowered;
    for (const auto& tag : tags) {
        const auto trimmed = text::trim_white_space(tag);
        if (!is_tag(trimmed)) return false;
        lowered.push_back(social::lower_case(trimmed));
    }
    return all_distinct(lowered);
}

// Compares each pair once. The cost grows with the square of the count, which suits short lists
// such as the five tags allowed above.
bool all_distinct(std::span<const std::string> texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (texts[i] == texts[j]) return false;
    return true;
}

// Works on bytes: every byte of a non-ASCII character falls into the last branch, and checking
// `out.back()` folds a run into one '-'. Runs at the ends are kept too, so "C++" gives "c-".
std::string reader_tag(std::string_view tag) {
    std::string out;
    out.reserve(tag.size());
    for (char c : tag) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (ascii_alnum(c)) {
            out.push_back(c);
        } else if (out.empty() || out.back() != '-') {
            out.push_back('-');
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode_strict_base64(std::string_view text, std::size_t limit) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>();
    std::size_t padding = 0;
    // The text has at least four characters here, so looking at the second to last is in range.
    // "TWE=" has one padding character and decodes to 4 / 4 * 3 - 1 = 2 bytes.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t size = text.size() / 4 * 3 - padding;
    if (size > limit) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // A padded last group is left out of the main loop and handled after it. A '=' anywhere else
    // reaches the table as -1 and fails the decoding.
    const std::size_t full = text.size() / 4 - (padding ? 1 : 0);
    std::uint8_t* at = out.data();
    for (std::size_t q = 0; q < full; ++q, in += 4) {
        const int a = kBase64[in[0]], b = kBase64[in[1]], c = kBase64[in[2]], d = kBase64[in[3]];
        // This test must come before the shifts, which assume values of 0 to 63.
        if ((a | b | c | d) < 0) return std::nullopt;
        const auto v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *at++ = static_cast<std::uint8_t>(v >> 16);
        *at++ = static_cast<std::uint8_t>(v >> 8);
        *at++ = static_cast<std::uint8_t>(v);
    }
    if (padding) {
        const int a = kBase64[in[0]], b = kBase64[in[1]];
        // With two padding characters `c` is set to 0, so the '=' in its place does not trip the
        // validity test below.
        const int c = padding == 1 ? kBase64[in[2]] : 0;
        if ((a | b | c) < 0) return std::nullopt;
        // Canonical: the bits the padding stands for are zero.
        if (padding == 2 && (b & 0x0F) != 0) return std::nullopt;
        // One padding character leaves 18 bits for two bytes, so the low two bits of `c` are
        // spare. In "TWE=", E is 4 and 4 & 3 is 0, giving "Ma"; "TWF=" has F as 5, leaves 1, and
        // is refused, so no two texts decode to the same bytes.
        if (padding == 1 && (c & 0x03) != 0) return std::nullopt;
        *at++ = static_cast<std::uint8_t>(a << 2 | b >> 4);
        if (padding == 1) *at++ = static_cast<std::uint8_t>((b & 0x0F) << 4 | c >> 2);
    }
    return out;
}

bool has_image_signature(std::string_view content_type, std::span<const std::uint8_t> bytes) {
    // The size is tested first because `subspan` past the end is undefined; bytes too short for
    // the signature simply do not match.
    auto starts = [&](std::initializer_list<std::uint8_t> head, std::size_t at = 0) {
        return bytes.size() >= at + head.size() && std::ranges::equal(bytes.subspan(at, head.size()), head);
    };
    if (content_type == "image/png") return starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    if (content_type == "image/jpeg") return starts({0xFF, 0xD8, 0xFF});
    // Bytes 4 to 7 hold the RIFF chunk size, which varies from file to file, so only the two
    // markers around it are compared.
    if (content_type == "image/webp") return starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8);
    return false;
}

// The type is checked before any decoding work. Empty text is valid base64 for zero bytes, so
// emptiness has to be refused here.
std::optional<std::vector<std::uint8_t>> decode_image(std::string_view content_type, std::string_view base64) {
    if (content_type != "image/png" && content_type != "image/jpeg" && content_type != "image/webp")
        return std::nullopt;
    auto bytes = decode_strict_base64(base64, kMaxImageBytes);
    if (!bytes || bytes->empty() || !has_image_signature(content_type, *bytes)) return std::nullopt;
    return bytes;
}

// The table needs status and code to match together; otherwise the status alone decides. 409 with
// "claim_limit" gives `claim_limit`, 409 with an unknown code gives `conflict`, and 403 with
// "daily_limit" gives `forbidden`. Statuses without a case, such as 500, become `unavailable`.
Problem problem_from_status(std::uint16_t status, std::string_view code) {
    struct Coded {
        std::uint16_t status;
        std::string_view code;
        Problem problem;
    };
    static constexpr Coded kCoded[] = {
        {403, "age_restricted", Problem::age_restricted},
        {403, "handle_required", Problem::handle_required},
        {403, "social_restricted", Problem::social_restricted},
        {409, "idea_duplicate", Problem::idea_duplicate},
        {409, "idea_claimed", Problem::idea_claimed},
        {409, "already_claimed", Problem::already_claimed},
        {409, "claim_limit", Problem::claim_limit},
        {409, "reclaim_limit", Problem::reclaim_limit},
        {409, "claim_not_active", Problem::claim_not_active},
        {409, "game_already_linked", Problem::game_already_linked},
        {422, "image_not_ready", Problem::image_not_ready},
        {422, "text_not_allowed", Problem::text_not_allowed},
        {422, "game_not_eligible", Problem::game_not_eligible},
        {429, "daily_limit", Problem::daily_limit},
    };
    for (const auto& row : kCoded)
        if (row.status == status && row.code == code) return row.problem;
    switch (status) {
    case 400: return Problem::invalid_request;
    case 401: return Problem::sign_in_required;
    case 403: return Problem::forbidden;
    case 404: return Problem::not_found;
    case 409: return Problem::conflict;
    case 422: return Problem::invalid_request;
    case 429: return Problem::rate_limited;
    default: return Problem::unavailable;
    }
}

// A body that is not JSON or has no text code is no error here: the empty result matches no row of
// `problem_from_status`, which then goes by the status.
std::string error_code(std::string_view body) {
    auto value = json::parse_tree(body);
    if (!value) return {};
    const json::Value* code = pointer(*value, "error", "code");
    return code && code->kind() == json::Kind::string ? code->as_string() : std::string();
}

// The id, the like count and the liked flag are required, and the id must be the one asked for.
// The other members are optional and fall back to no claim, no permission or revision 0.
std::expected<ViewerState, Problem> read_viewer_state(const json::Value& answer, std::string_view idea_id) {
    const json::Value* id = member(answer, "id");
    const auto likes = unsigned_of(member(answer, "likeCount"));
    const json::Value* liked = pointer(answer, "viewer", "liked");
    if (!id || id->kind() != json::Kind::string || id->as_string() != idea_id || !likes || !is_bool(liked))
        return std::unexpected(Problem::invalid_response);
    ViewerState state;
    state.likes = *likes;
    state.liked = liked->as_bool();
    const json::Value* claim = pointer(answer, "viewer", "ownClaimId");
    // A claim id that fails validation is dropped without failing the answer.
    if (claim && claim->kind() == json::Kind::string && provider::validate_record_id(claim->as_string()))
        state.own_claim_id = claim->as_string();
    state.can_claim = is_true(pointer(answer, "viewer", "canClaim"));
    state.can_edit = is_true(pointer(answer, "viewer", "canEdit"));
    state.can_delete = is_true(pointer(answer, "viewer", "canDelete"));
    state.revision = unsigned_of(member(answer, "revision")).value_or(0);
    return state;
}

bool is_idea_change(const json::Value& answer, std::string_view idea_id, bool deleted) {
    const json::Value* id = member(answer, "id");
    const auto revision = unsigned_of(member(answer, "revision"));
    const json::Value* flag = member(answer, "deleted");
    return id && id->kind() == json::Kind::string && id->as_string() == idea_id && revision && *revision >= 1 &&
           is_bool(flag) && flag->as_bool() == deleted;
}

// An answer whose "liked" differs from `wanted` gives none, even when its total is readable.
std::optional<std::uint64_t> read_like_total(const json::Value& answer, bool wanted) {
    const auto total = unsigned_of(member(answer, "total"));
    const json::Value* liked = member(answer, "liked");
    if (!total || !is_bool(liked) || liked->as_bool() != wanted) return std::nullopt;
    return total;
}

std::expected<UploadSlot, Problem> read_upload_slot(const json::Value& answer) {
    const auto bad = std::unexpected(Problem::invalid_response);
    const json::Value* id = member(answer, "imageId");
    const json::Value* url = member(answer, "uploadUrl");
    const json::Value* method = member(answer, "method");
    if (!id || id->kind() != json::Kind::string || !provider::validate_record_id(id->as_string())) return bad;
    if (!url || url->kind() != json::Kind::string) return bad;
    const auto parsed = text::parse_url(url->as_string());
    // The upload address must be https with a non-empty host and no user name or password embedded
    // in it.
    if (!parsed || parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() ||
        !parsed->host || parsed->host->empty())
        return bad;
    if (!method || method->kind() != json::Kind::string || method->as_string() != "PUT") return bad;
    UploadSlot slot{.image_id = id->as_string(), .upload_url = url->as_string(), .headers = {}};
    const json::Value* headers = member(answer, "headers");
    // Missing headers, or headers that are not an object, leave a valid slot with none.
    if (!headers || headers->kind() != json::Kind::object) return slot;
    std::vector<const json::Member*> sorted;
    // The pointers refer to members inside `answer`, so sorting copies no values.
    for (const auto& m : headers->as_object()) sorted.push_back(&m);
    std::ranges::stable_sort(sorted, {}, &json::Member::key);
    // The cut precedes the checks: headers past the twelfth by name are dropped unexamined, while
    // one refused header among those kept fails the whole slot.
    if (sorted.size() > kMaxSlotHeaders) sorted.resize(kMaxSlotHeaders);
    for (const json::Member* m : sorted) {
        if (!is_header_name(m->key) || is_refused_header(m->key)) return bad;
        if (m->value.kind() != json::Kind::string || !is_header_value(m->value.as_string())) return bad;
        slot.headers.emplace_back(m->key, m->value.as_string());
    }
    return slot;
}

}  // namespace vantor::ideas
