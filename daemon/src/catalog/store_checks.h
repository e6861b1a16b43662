#pragma once

// Whole-page checks of the store's item pages before anything of them is
// shown: a game's store page (items, sections, bundles) and a page of items
// across games. One bad entry rejects the page.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"
#include "platform_protocol/decoders.h"

namespace vantor::model {
struct Item;
}  // namespace vantor::model

namespace vantor::catalog {

// 1 to `max` bytes, each from 0x21 to 0x7E.
bool is_visible_bytes(std::string_view text, std::size_t max);
// 1 to 160 characters of visible bytes (so no control character either).
bool is_short_text(std::string_view text);
// At most 800 bytes and 200 characters, no control character; the empty
// text passes.
bool is_description_text(std::string_view text);
// At most 20 tags, each empty or at most 256 bytes without controls.
bool check_tag_list(std::span<const std::string> tags);

// One medium as both forms carry it; `variants` is not checked.
struct MediaView {
    std::string_view asset_id;
    std::string_view kind;
    std::string_view url;
    std::string_view expires_at;
};
bool check_media(const MediaView& media);

// A game's store page as the store service sends it, for `game_id`.
bool check_store_page(const proto::v1::StorePage& page, std::string_view game_id, std::size_t limit);

// One store item as the player services send it, without its game.
bool check_item(const model::Item& item);

// A page of one game's items ({"items": [Item], "nextCursor"}), read from a
// copy of `value`: at most `limit` items, all of `game_id`, no id twice.
bool check_item_page(const json::Value& value, std::string_view game_id, std::size_t limit);

// A page of items across games ({"items": [{"item", "gameTitle"}], "nextCursor"}),
// read from a copy of `value`; `limit` must be 1 to 100.
bool map_catalog_page(const json::Value& value, std::size_t limit);

}  // namespace vantor::catalog
