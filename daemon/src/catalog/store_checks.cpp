/*
 * Decides whether a store page may be used at all, returning only true or false and changing
 * nothing. There are two routes: `check_store_page` walks a decoded protobuf message, while
 * `check_item_page` and `map_catalog_page` read a JSON value into records and walk those. Both end
 * in the same small text, tag and media checks, so a changed limit there applies to both forms.
 * Loops stop at the first bad entry, and sets of borrowed string views find repeated identifiers
 * while the page is alive.
 */
#include "catalog/store_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "catalog/media_paths.h"
#include "host/model/store_items.h"
#include "host/model/values.h"
#include "json/date_time.h"
#include "platform_protocol/store.pb.h"
#include "text/checks.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace {

using json::Kind;
using json::Value;

// 9007199254740991, the largest integer up to which a double holds every whole number exactly.
// Larger amounts could change when passed through a JSON reader that uses doubles.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// The limit is in bytes, not characters. No control character is excepted, so a tab or line break
// fails here although an item description may hold one.
bool is_name(std::string_view text) {
    return !text.empty() && text.size() <= 4096 && !text::has_control_character_except(text, {});
}

// An item must have a description; the empty text fails here, while a bundle's description may be
// empty.
bool is_item_description(std::string_view text) {
    return !text.empty() && text.size() <= 65535 && !text::has_control_character_except(text, "\t\n\r");
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length test comes first, so `text[0]` and `begin() + 1` exist when they are read. "#1A2b3C"
// passes; the short form "#abc" does not.
bool is_background_color(std::string_view text) {
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex);
}

// Lower-case words joined by single separators, beginning with a letter. "sword-2.gold" passes;
// "2-sword" fails on its first character, "sword--2" on two separators in a row and "sword-" on
// the one at the end.
bool is_slug(std::string_view text) {
    if (text.empty() || text.size() > 64 || text[0] < 'a' || text[0] > 'z') return false;
    auto is_sep = [](char c) { return c == '-' || c == '.' || c == '_'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || is_sep(c);
        if (!ok) return false;
        // Looks one character ahead. The end test must stay on the left, as it both refuses a
        // trailing separator and keeps the index within the text.
        if (is_sep(c) && (i + 1 == text.size() || is_sep(text[i + 1]))) return false;
    }
    return true;
}

bool is_time(std::string_view text) { return json::DateTime::parse_rfc3339(text).has_value(); }
// The length is tested first, so longer text never reaches the parser.
bool is_short_time(std::string_view text) { return text.size() <= 64 && is_time(text); }

// Empty, or 1 to 2048 visible bytes.
bool is_cursor(std::string_view text) { return text.empty() || model::is_visible_cursor(text); }

// 1 to 32 characters of a-z, 0-9 and '-', beginning with a letter or digit.
bool is_section_key(std::string_view key) {
    // Only a leading '-' is refused: "new-items" and "new-" pass, "-new" and "new_items" fail.
    if (key.empty() || key.size() > 32 || key[0] == '-') return false;
    return std::ranges::all_of(key,
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// 1 to 160 bytes, at most 40 characters, no control, no white space at
// either end.
bool is_section_name(std::string_view name) {
    // Both limits are needed: 160 bytes is 40 characters at UTF-8's longest form of four bytes, so
    // 41 plain letters fit the byte limit but fail the character limit.
    if (name.empty() || name.size() > 160 || text::count_characters(name) > 40 ||
        text::has_control_character_except(name, {}))
        return false;
    // The text is known not to be empty here, so it has a first and a last character to look at.
    return !text::is_white_space(text::first_character(name)) && !text::is_white_space(text::last_character(name));
}

// A template so that any protobuf list of media fits, from an item or from a bundle's content. An
// empty list passes. `check_media_list` applies the same limit of 20 to the JSON form, so change
// both together.
template <typename Media>
bool check_proto_media(const Media& list) {
    if (list.size() > 20) return false;
    return std::ranges::all_of(list, [](const auto& m) {
        return check_media(MediaView{m.asset_id(), m.kind(), m.url(), m.expires_at()});
    });
}

// Does not look at the item's game; `check_store_page` compares that before calling. Optional
// fields pass when absent, but once present they must be well formed, so a colour that is present
// and empty fails.
bool check_store_item(const proto::v1::StoreItem& item) {
    if (!is_visible_bytes(item.item_id(), 160) || !is_name(item.name()) || !is_item_description(item.description()))
        return false;
    if (item.has_background_color() && !is_background_color(item.background_color())) return false;
    if (item.has_slug() && !is_slug(item.slug())) return false;
    if (item.has_tags()) {
        // `check_tag_list` takes a span, which needs strings that lie side by side. A protobuf
        // list of strings does not store them so, hence the copy.
        const std::vector<std::string> tags(item.tags().values().begin(), item.tags().values().end());
        if (!check_tag_list(tags)) return false;
    }
    if (!item.has_price()) return false;
    const auto& price = item.price();
    // An amount of 0 is accepted for an item, whereas a bundle must cost at least 1.
    if (price.sparks_amount() > kMaxSafe || !is_visible_bytes(price.zone_id(), 160)) return false;
    if (price.has_offer_id() && !is_visible_bytes(price.offer_id(), 160)) return false;
    // A sale end and a list price come together or not at all. With 80 sparks, a list price of 100
    // and a valid end pass; a list price of 80 fails because it must be greater, and a list price
    // without an end fails in the other branch.
    if (price.has_sale_ends_at()) {
        if (!price.has_list_sparks_amount() || price.list_sparks_amount() <= price.sparks_amount() ||
            price.list_sparks_amount() > kMaxSafe || !is_short_time(price.sale_ends_at()))
            return false;
    } else if (price.has_list_sparks_amount()) {
        return false;
    }
    return check_proto_media(item.media());
}

// Identifiers are tested for form and repetition within this section only. They are not compared
// with the page's items, so code that resolves them must expect one that has no item.
bool check_section(const proto::v1::StoreSection& section) {
    if (!is_section_key(section.key()) || !is_section_name(section.name())) return false;
    if (section.item_ids().empty() || section.item_ids().size() > 100) return false;
    // The views borrow from the message, which must not change while the set is in use. `insert`
    // reports false for an identifier that is already there.
    std::set<std::string_view> seen;
    for (const auto& id : section.item_ids()) {
        if (!is_visible_bytes(id, 160) || !seen.insert(id).second) return false;
    }
    return true;
}

bool check_bundle_contents(const proto::v1::StoreBundle& bundle) {
    const auto& contents = bundle.contents();
    if (contents.empty() || contents.size() > 16) return false;
    std::uint64_t total = 0;
    std::set<std::string_view> seen;
    for (const auto& content : contents) {
        // The quantity is added before its own range test below, so the sum stops at the largest
        // value instead of wrapping round to a small one.
        total = total > UINT64_MAX - content.quantity() ? UINT64_MAX : total + content.quantity();
        if (!is_visible_bytes(content.item_id(), 160) || !seen.insert(content.item_id()).second) return false;
        if (!is_name(content.name()) || content.quantity() < 1 || content.quantity() > 64) return false;
        if (!check_proto_media(content.media())) return false;
    }
    // The limit covers the bundle as a whole: 16 entries of 4 make 64 and pass, while 16 entries
    // of 5 make 80 and fail although each quantity is in range.
    return total <= 64;
}

bool check_bundle_price(const proto::v1::StoreBundle& bundle) {
    if (!bundle.has_price()) return false;
    const auto& price = bundle.price();
    if (price.sparks_amount() < 1 || price.sparks_amount() > kMaxSafe) return false;
    // Unlike an item, a bundle must state a list price, and it may equal the price. The sale end
    // is optional whatever the list price is, and an offer identifier makes the bundle fail.
    if (!price.has_list_sparks_amount() || price.list_sparks_amount() < price.sparks_amount() ||
        price.list_sparks_amount() > kMaxSafe)
        return false;
    if (!is_visible_bytes(price.zone_id(), 160) || price.has_offer_id()) return false;
    return !price.has_sale_ends_at() || is_short_time(price.sale_ends_at());
}

bool check_bundle(const proto::v1::StoreBundle& bundle) {
    const std::string_view version = bundle.version();
    if (!is_section_key(bundle.key()) || !version.starts_with("bv_") || version.size() < 3 ||
        !is_visible_bytes(version, 160) || !is_section_name(bundle.name()))
        return false;
    if (!bundle.description().empty() && !is_description_text(bundle.description())) return false;
    if (!check_bundle_contents(bundle) || !check_bundle_price(bundle)) return false;
    return !bundle.has_available_until() || is_short_time(bundle.available_until());
}

// ---- Item records read from JSON ----

bool check_price(const economy::Price& price) {
    return price.sparks_amount <= kMaxSafe && is_short_text(price.zone_id) &&
           (!price.offer_id || is_short_text(*price.offer_id));
}

bool check_media_list(const std::vector<model::Media>& media) {
    if (media.size() > 20) return false;
    return std::ranges::all_of(media, [](const model::Media& m) {
        return check_media(MediaView{m.asset_id, m.kind, m.url, m.expires_at});
    });
}

// The value read as `T` without being consumed: it goes on as received.
template <typename T>
std::optional<T> read_copy(const json::Value& value) {
    // Only borrows the value, so a caller can run a check and afterwards still move the same value
    // into a real read. A value that does not read as `T` gives no result, which the callers treat
    // as a failed check.
    auto read = json::read_borrowed<T>(value);
    if (!read) return std::nullopt;
    return std::move(*read);
}

}  // namespace

// The space, the delete character and every byte of non-ASCII text fail. Bytes from 0x80 fail
// whether `char` is signed or not: they are then either negative or above 0x7E.
bool is_visible_bytes(std::string_view text, std::size_t max) {
    return !text.empty() && text.size() <= max &&
           std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool is_short_text(std::string_view text) { return is_visible_bytes(text, 160); }

// 800 bytes is 200 characters of four bytes. Testing the size first means that the characters of
// very long text are not counted.
bool is_description_text(std::string_view text) {
    return text.size() <= 800 && !text::has_control_character_except(text, {}) && text::count_characters(text) <= 200;
}

bool check_tag_list(std::span<const std::string> tags) {
    if (tags.size() > 20) return false;
    return std::ranges::all_of(tags, [](const std::string& tag) {
        return tag.empty() || (tag.size() <= 256 && !text::has_control_character_except(tag, {}));
    });
}

bool check_media(const MediaView& media) {
    if (!is_visible_bytes(media.asset_id, 160) || !is_visible_bytes(media.kind, 64)) return false;
    if (!is_visible_bytes(media.url, 8192) || !media.url.starts_with("https://")) return false;
    // Skips the 8 characters of the scheme. From "host/a?b" the authority is "host"; when no '/',
    // '?' or '#' follows, `find_first_of` gives `npos` and `substr` takes the whole rest.
    const std::string_view rest = media.url.substr(8);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // A '@' would put user information before the host, and some URL readers treat a backslash as
    // a slash, so with either one the host could be read in two ways.
    if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos) return false;
    return is_time(media.expires_at);
}

// The caller's `game_id` must match every item, so a page mixing games fails as a whole. A `limit`
// of 0 accepts only a page without items.
bool check_store_page(const proto::v1::StorePage& page, std::string_view game_id, std::size_t limit) {
    if (static_cast<std::size_t>(page.items().size()) > limit || !is_cursor(page.next_cursor())) return false;
    std::set<std::string_view> item_ids;
    for (const auto& item : page.items()) {
        if (item.game_id() != game_id || !item_ids.insert(item.item_id()).second || !check_store_item(item))
            return false;
    }
    if (page.sections().size() > 20) return false;
    std::size_t section_entries = 0;
    std::set<std::string_view> section_keys;
    for (const auto& section : page.sections()) {
        // Counts entries over the whole page: three sections of 100 reach 300 and pass, and a
        // fourth with even one entry fails. The same item in two sections counts twice.
        section_entries += static_cast<std::size_t>(section.item_ids().size());
        if (section_entries > 300 || !section_keys.insert(section.key()).second || !check_section(section))
            return false;
    }
    if (page.bundles().size() > 20) return false;
    // A set of its own, so a bundle may have the same key as a section but not as another bundle.
    std::set<std::string_view> bundle_keys;
    for (const auto& bundle : page.bundles()) {
        if (!bundle_keys.insert(bundle.key()).second || !check_bundle(bundle)) return false;
    }
    return true;
}

// Leaves `game_id` to the caller: `check_item_page` compares it with the expected game, and
// `map_catalog_page` tests its form.
bool check_item(const model::Item& item) {
    if (!is_visible_bytes(item.item_id, 160) || !is_name(item.name) || !is_item_description(item.description))
        return false;
    if (item.background_color && !is_background_color(*item.background_color)) return false;
    if (item.slug && !is_slug(*item.slug)) return false;
    return check_tag_list(item.tags) && check_price(item.price) && check_media_list(item.media);
}

bool check_item_page(const json::Value& value, std::string_view game_id, std::size_t limit) {
    const auto page = read_copy<economy::Page>(value);
    if (!page || page->items.size() > limit || !is_cursor(page->next_cursor)) return false;
    std::set<std::string_view> item_ids;
    for (const auto& item : page->items) {
        if (item.game_id != game_id || !item_ids.insert(item.item_id).second || !check_item(item)) return false;
    }
    return true;
}

// Returns only the verdict, not a converted page; `read_item_list` and `read_store_item` read the
// value again once it has passed. A `limit` outside 1 to 100 fails even for a good page.
bool map_catalog_page(const json::Value& value, std::size_t limit) {
    if (limit < 1 || limit > 100) return false;
    const auto page = read_copy<model::CatalogPage>(value);
    if (!page || page->items.size() > limit || !is_cursor(page->next_cursor)) return false;
    // An item identifier need be unique only within its game: item "a" of game "g1" and item "a"
    // of game "g2" may share a page, but the first pair may not occur twice.
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& entry : page->items) {
        const model::Item& item = entry.item;
        if (!model::is_identifier(item.game_id) || !is_name(entry.game_title)) return false;
        if (!seen.emplace(item.game_id, item.item_id).second || !check_item(item)) return false;
    }
    return true;
}

}  // namespace vantor::catalog
