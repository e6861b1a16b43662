/*
 * Turns one JSON object into a passport item, or into none when a required part fails. The two ids
 * are checked first, then the name, then the time, and the first failure ends the read. Artwork is
 * looked for last and cannot fail the item. The helpers pass strings around as pointers into the
 * JSON tree, so the tree must outlive the read; the finished item holds its own strings.
 */
#include "catalog/passport_item.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "catalog/checks.h"
#include "text/checks.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace {

using json::Kind;
using json::Value;

// 1 to 128 bytes of ASCII letters, digits, '-', '.', '_' and '~', not dots only.
bool is_item_id(std::string_view id) {
    // An id of dots only, such as "." or "..", would act as a step in a URL path; "a..b" still
    // passes.
    if (id.empty() || id.size() > 128 || std::ranges::all_of(id, [](char c) { return c == '.'; })) return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
    });
}

// Follows the keys one level at a time. A missing key and a value that is not a string both give
// null, so callers need one test for either.
const std::string* text_at(const Value& value, std::initializer_list<std::string_view> path) {
    const Value* at = &value;
    for (auto name : path) {
        at = at->find(name);
        if (!at) return nullptr;
    }
    return at->kind() == Kind::string ? &at->as_string() : nullptr;
}

std::optional<std::string> item_name(const std::string* raw) {
    if (!raw) return std::nullopt;
    // Trimming comes before the limits: 120 characters with blanks around them pass, and blanks
    // alone count as empty.
    const std::string_view name = text::trim_white_space(*raw);
    if (name.empty() || text::count_characters(name) > 120 || text::contains_control_character(name))
        return std::nullopt;
    return std::string(name);
}

std::optional<passport::Artwork> first_artwork(const Value& item) {
    const Value* presentation = item.find("presentation");
    const Value* media = presentation ? presentation->find("media") : nullptr;
    if (!media || media->kind() != Kind::array) return std::nullopt;
    static constexpr std::array<std::string_view, 3> kTypes = {"image/jpeg", "image/webp", "image/png"};
    // An entry that fails a check is passed over and the next one tried, so the first usable
    // picture wins.
    for (const auto& element : media->as_array()) {
        const auto* type = text_at(element, {"contentType"});
        const auto* url = text_at(element, {"url"});
        const auto* digest = text_at(element, {"digestSha256"});
        if (!type || std::ranges::find(kTypes, std::string_view(*type)) == kTypes.end()) continue;
        if (!url || url->size() > 2048 || !digest || !is_sha256_hex(*digest)) continue;
        return passport::Artwork{.url = *url, .digest = *digest};
    }
    return std::nullopt;
}

}  // namespace

std::optional<passport::Item> read_passport_item(const Value& value) {
    const auto* owned = text_at(value, {"ownedItemId"});
    const auto* definition = text_at(value, {"definitionId"});
    if (!owned || !definition || !is_item_id(*owned) || !is_item_id(*definition)) return std::nullopt;
    auto name = item_name(text_at(value, {"presentation", "name"}));
    if (!name) return std::nullopt;
    const auto* obtained_at = text_at(value, {"obtainedAt"});
    if (!obtained_at || !parse_date_time(*obtained_at)) return std::nullopt;
    const Value* unavailable = value.find("unavailable");
    // A missing or null "unavailable" leaves the item in place; a value of another kind, whatever
    // it holds, marks it removed.
    return passport::Item{.owned_item_id = *owned,
                          .definition_id = *definition,
                          .name = std::move(*name),
                          .obtained_at = *obtained_at,
                          .artwork = first_artwork(value),
                          .removed = unavailable != nullptr && !unavailable->is_null()};
}

}  // namespace vantor::catalog
