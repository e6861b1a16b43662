#pragma once

// A game's store items and bundles, and the item list across games, turned
// into the desktop's records. Item pictures become image references: the
// path of a 512-pixel variant of that very item, never the platform's URL.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/checks.h"
#include "catalog/records.h"
#include "catalog/web_records.h"
#include "json/value.h"
#include "platform/io_error.h"
#include "platform_protocol/decoders.h"

namespace vantor::platform::v1 {
class StoreItem;
class StoreBundle;
}  // namespace vantor::platform::v1

namespace vantor::catalog {

// The reference of a 512-pixel item image variant of this game's item.
std::optional<std::string> item_image_ref(ImageOrigins origins, std::string_view url, std::string_view game_id,
                                          std::string_view item_id);

// The item list's entry; never fails, only its picture and offer can be lost.
StoreItem item_from_raw(ImageOrigins origins, store::RawItemEntry entry);
// One entry ({"item", "gameTitle"}) as a JSON value, checked as a page of one.
std::optional<StoreItem> read_store_item(ImageOrigins origins, const json::Value& value);
std::optional<StoreItem> read_store_item_value(ImageOrigins origins, const json::Value& value);

StoreItem store_item_from_message(ImageOrigins origins, std::string_view game_id, const proto::v1::StoreItem& item);
StoreBundle store_bundle_from_message(ImageOrigins origins, std::string_view game_id,
                                      const proto::v1::StoreBundle& bundle);

// A store-items answer of one game: decoded, checked as a page of at most
// 50 items, converted. Any failure is `invalid_response()`.
std::expected<ItemPage, platform::IoError> read_store_item_page(ImageOrigins origins, proto::Bytes body,
                                                                std::string_view game_id);

// The item list across games from its parsed answer: checked as a page of
// at most 50 entries, read, converted; bundles always empty.
std::expected<ItemPage, platform::IoError> read_item_list(ImageOrigins origins, json::Value value);

}  // namespace vantor::catalog
