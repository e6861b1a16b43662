#pragma once

// The store's item records as the platform's item lists carry them, read
// from parsed values: an item with its media and price, and the catalogue
// page of items across games. Shape only; the checks come after reading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"

namespace vantor::economy {

struct Price {
    std::uint64_t sparks_amount = 0;
    std::string zone_id;
    std::optional<std::string> offer_id;
    bool operator==(const Price&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Price>);

}  // namespace vantor::economy

namespace vantor::model {

struct Media {
    std::string asset_id;
    std::string kind;
    std::string url;
    std::string expires_at;     // as sent; no date is parsed
    bool has_variants = false;  // the variants themselves are passed over
    bool operator==(const Media&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Media>);

struct Item {
    std::string item_id;
    std::string game_id;
    std::string name;
    std::string description;
    std::optional<std::string> background_color;  // may be left out, never null
    std::optional<std::string> slug;
    std::vector<std::string> tags;  // must be there; null is the empty list
    std::vector<Media> media;
    economy::Price price;
    bool operator==(const Item&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Item>);

struct CatalogItem {
    Item item;
    std::string game_title;
    bool operator==(const CatalogItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CatalogItem>);

struct CatalogPage {
    std::vector<CatalogItem> items;
    std::string next_cursor;  // left out: the last page
    bool operator==(const CatalogPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CatalogPage>);

}  // namespace vantor::model

namespace vantor::economy {

// One page of a game's store items.
struct Page {
    std::vector<model::Item> items;
    std::string next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

}  // namespace vantor::economy
