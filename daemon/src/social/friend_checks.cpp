/*
 * Turns typed handles and friend codes into one canonical form and reads the friend-code and
 * presence-settings answers strictly. The two normalisers give none on bad input rather than a
 * problem, so the caller chooses what to report. Both answer readers go through one revision
 * check, and a code in an answer passes the same normaliser as a typed one, so the two come out
 * grouped alike.
 */
#include "social/friend_checks.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "social/lookups.h"
#include "social/orders.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::social {

std::optional<std::string> wire::normalize_handle(std::string_view text) {
    std::string handle = lower_case(text::trim_white_space(text));
    if (handle.starts_with('@')) handle.erase(0, 1);
    // The size is tested first, so handle[0] is not read from an empty string. The '@' no longer
    // counts: "@Al" leaves two bytes and is refused, " @Ada_1 " gives "ada_1".
    if (handle.size() < 3 || handle.size() > 24 || handle[0] < 'a' || handle[0] > 'z') return std::nullopt;
    const bool valid = std::ranges::all_of(
        handle, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
    if (!valid) return std::nullopt;
    return handle;
}

std::optional<std::string> wire::normalize_friend_code(std::string_view text) {
    std::string kept;
    bool valid = true;
    text::for_each_character(text, [&](char32_t c, std::string_view) {
        if (c == '-' || text::is_white_space(c)) return true;
        if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
        const bool digit = c >= '0' && c <= '9';
        const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
        if (!digit && !letter) {
            valid = false;
            return false;
        }
        // Only 0-9 and A-Z get this far, so narrowing to char loses nothing.
        kept.push_back(static_cast<char>(c));
        // Going on at 16 lets trailing white space or '-' through and a 17th character be noticed;
        // the size test below then refuses it.
        return kept.size() <= 16;
    });
    if (!valid || kept.size() != 16) return std::nullopt;
    std::string grouped;
    // "abcd efgh-12345678" comes out as "ABCD-EFGH-1234-5678".
    for (const auto& group : friend_code_groups(kept, 4)) grouped += (grouped.empty() ? "" : "-") + group;
    return grouped;
}

namespace {

// A whole number written without sign, fraction or exponent, that fits the
// signed 64-bit field it lands in.
std::optional<std::int64_t> revision_of(const json::Value& answer) {
    const json::Value* member = answer.find("revision");
    if (!member || member->kind() != json::Kind::number) return std::nullopt;
    const auto& number = member->as_number();
    // The bound is tested before the cast: 9223372036854775807 passes, one more is refused instead
    // of turning negative.
    if (number.cls != json::NumberClass::unsigned_integer ||
        number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number.u);
}

}  // namespace

std::optional<FriendCode> presentation::read_friend_code(const json::Value& answer) {
    auto revision = revision_of(answer);
    if (!revision) return std::nullopt;
    FriendCode out{.code = std::nullopt, .revision = *revision};
    const json::Value* code = answer.find("code");
    if (!code || code->is_null()) return out;
    if (code->kind() != json::Kind::string) return std::nullopt;
    out.code = wire::normalize_friend_code(code->as_string());
    // A malformed code fails the whole answer, so it cannot pass for a player without a code.
    if (!out.code) return std::nullopt;
    return out;
}

std::optional<PresenceSettings> presentation::read_presence_settings(const json::Value& answer) {
    auto revision = revision_of(answer);
    const json::Value* share = answer.find("shareActivity");
    if (!revision || !share || share->kind() != json::Kind::boolean) return std::nullopt;
    return PresenceSettings{.share_activity = share->as_bool(), .revision = *revision};
}

}  // namespace vantor::social
