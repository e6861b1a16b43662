/*
 * Converts store answers into the desktop's records. The protobuf page of one game and the JSON
 * list across games are each checked as a whole before the first entry is converted, so the
 * converters can copy fields without testing them again. Both routes choose pictures through
 * `first_item_image` and `item_image_ref`, which drop a picture that does not belong to the item
 * without failing the item. Failure of a page read is reported as `invalid_response()`, and
 * failure of a single entry as an empty optional.
 */
#include "catalog/store_items.h"

#include <ranges>
#include <utility>

#include "catalog/store_checks.h"
#include "json/codec.h"
#include "platform_protocol/store.pb.h"

namespace vantor::catalog {

namespace {

// Used for both kinds of page; it must stay within the 1 to 100 that `map_catalog_page` accepts,
// or every item list would fail.
constexpr std::size_t kStorePageItems = 50;

// The first IMAGE medium with a 512 variant that gives a reference; only the
// first 512 variant of each medium is tried.
template <typename MediaList, typename VariantsOf>
std::optional<std::string> first_item_image(ImageOrigins origins, const MediaList& media, std::string_view game_id,
                                            std::string_view item_id, VariantsOf&& variants_of) {
    // Media are tried in the order received, and one that gives no reference only moves the search
    // on. `variants_of` hides the difference between the two forms: it may return a pointer or an
    // optional, as long as the result can be tested and dereferenced.
    for (const auto& medium : media) {
        if (medium.kind != "IMAGE") continue;
        const auto variants = variants_of(medium);
        if (!variants) continue;
        // With variants of size 256, 512 and 512, the second is the one tried. If its URL is
        // refused, the search goes to the next medium, not to the third variant.
        const auto first_512 = std::ranges::find(*variants, 512u, &store::Variant::size);
        if (first_512 == variants->end()) continue;
        if (auto ref = item_image_ref(origins, first_512->url, game_id, item_id)) return ref;
    }
    return std::nullopt;
}

// Gives a protobuf medium the `kind` data member that `first_item_image` reads. It borrows from
// the message, so it must not outlive it; here it lives only for one call of `pick_store_image`.
struct ProtoMedium {
    std::string_view kind;
    const proto::v1::StoreMedia* message;
};

template <typename Repeated>
std::optional<std::string> pick_store_image(ImageOrigins origins, const Repeated& media, std::string_view game_id,
                                            std::string_view item_id) {
    std::vector<ProtoMedium> view;
    for (const auto& m : media) view.push_back({m.kind(), &m});
    return first_item_image(origins, view, game_id, item_id,
                            [](const ProtoMedium& m) -> std::optional<std::vector<store::Variant>> {
                                // A medium without variants, or with variants that cannot be read,
                                // is passed over rather than failing the item.
                                if (!m.message->has_variants()) return std::nullopt;
                                auto read = store::read_variant_list(m.message->variants());
                                if (!read) return std::nullopt;
                                return std::move(*read);
                            });
}

// A protobuf getter returns the default text for an unset field, so the presence flag is needed to
// tell "absent" from "empty".
std::optional<std::string> present_text(bool has, const std::string& text) {
    return has ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

std::optional<std::string> item_image_ref(ImageOrigins origins, std::string_view url, std::string_view game_id,
                                          std::string_view item_id) {
    auto screened = screen_image_url(origins, url);
    if (!screened) return std::nullopt;
    // These names refer into `screened`. Returning `shown` without the explicit move would copy
    // the string.
    auto& [shown, fetched] = *screened;
    // Must come before the indexing below: segments 3 and 6 are read without a length test and
    // rely on the path having this form.
    if (!is_item_image_path(fetched)) return std::nullopt;
    const auto s = path_segments(fetched);
    // Ties the picture to its owner: a well-formed path of another game or item, or of another
    // variant size, gives no reference.
    if (s[3] != game_id || s[6] != item_id || !fetched.ends_with("/variants/512")) return std::nullopt;
    return std::move(shown);
}

StoreItem item_from_raw(ImageOrigins origins, store::RawItemEntry entry) {
    auto& raw = entry.item;
    StoreItem item;
    // The picture is chosen first because it needs both identifiers, which the next lines move out
    // of `raw`.
    item.image = first_item_image(origins, raw.media, raw.game_id, raw.item_id,
                                  [](const store::Media& m) { return &m.variants; });
    item.item_id = std::move(raw.item_id);
    item.game_id = std::move(raw.game_id);
    item.name = std::move(raw.name);
    item.description = std::move(raw.description);
    item.game_title = std::move(entry.game_title);
    item.sparks = raw.price.sparks_amount;
    // `keep_id_token` decides whether the offer stays, so an item can be returned without one. The
    // list price and sale end are not set on this route.
    item.offer_id = keep_id_token(std::move(raw.price.offer_id));
    return item;
}

// Wraps the single entry in a page object so that it passes through the same check and reader as a
// full list. The entry is copied into the page, so the caller's value stays as it was.
std::optional<StoreItem> read_store_item(ImageOrigins origins, const json::Value& value) {
    json::Object page;
    page.push_back({"items", json::Value(json::Array{value})});
    json::Value object(std::move(page));
    // The check only borrows `object`, which is why it can still be moved into the reader on the
    // next line.
    if (!map_catalog_page(object, 1)) return std::nullopt;
    auto read = json::read_value<store::RawItemPage>(std::move(object));
    if (!read || read->items.empty()) return std::nullopt;
    return item_from_raw(origins, std::move(read->items.front()));
}

std::optional<StoreItem> read_store_item_value(ImageOrigins origins, const json::Value& value) {
    return read_store_item(origins, value);
}

// `game_id` serves only to match the picture, while the record takes the message's own game. They
// agree once `check_store_page` has passed; another caller must see to that itself. `game_title`
// stays unset, and a message without a price leaves `sparks` at 0.
StoreItem store_item_from_message(ImageOrigins origins, std::string_view game_id, const proto::v1::StoreItem& item) {
    StoreItem out;
    out.item_id = item.item_id();
    out.game_id = item.game_id();
    out.name = item.name();
    out.description = item.description();
    out.image = pick_store_image(origins, item.media(), game_id, item.item_id());
    if (item.has_price()) {
        const auto& price = item.price();
        out.sparks = price.sparks_amount();
        out.offer_id = keep_id_token(present_text(price.has_offer_id(), price.offer_id()));
        if (price.has_list_sparks_amount()) out.list_sparks = price.list_sparks_amount();
        out.sale_ends_at = present_text(price.has_sale_ends_at(), price.sale_ends_at());
    }
    return out;
}

StoreBundle store_bundle_from_message(ImageOrigins origins, std::string_view game_id,
                                      const proto::v1::StoreBundle& bundle) {
    StoreBundle out;
    out.key = bundle.key();
    out.version = bundle.version();
    out.name = bundle.name();
    out.description = bundle.description();
    for (const auto& content : bundle.contents()) {
        // The values follow the member order of `BundleContent`. Identifier and name are both
        // strings, so swapping them would still compile. The picture must belong to the contained
        // item, not to the bundle.
        out.contents.push_back(BundleContent{content.item_id(), content.name(), content.quantity(),
                                             pick_store_image(origins, content.media(), game_id, content.item_id())});
    }
    if (bundle.has_price()) {
        const auto& price = bundle.price();
        out.sparks = price.sparks_amount();
        // Without a list price the price itself is used: 500 sparks give a `list_sparks` of 500,
        // which shows no reduction.
        out.list_sparks = price.has_list_sparks_amount() ? price.list_sparks_amount() : price.sparks_amount();
        out.sale_ends_at = present_text(price.has_sale_ends_at(), price.sale_ends_at());
    }
    out.available_until = present_text(bundle.has_available_until(), bundle.available_until());
    return out;
}

// Decodes, checks, then converts; the short-circuit keeps an undecoded page from being
// dereferenced. Sections take part in the check, so a bad one rejects the page, but they are not
// carried into the result.
std::expected<ItemPage, platform::IoError> read_store_item_page(ImageOrigins origins, proto::Bytes body,
                                                                std::string_view game_id) {
    auto page = proto::decode_store_page(body);
    if (!page || !check_store_page(*page, game_id, kStorePageItems)) return std::unexpected(invalid_response());
    ItemPage out;
    for (const auto& item : page->items()) out.items.push_back(store_item_from_message(origins, game_id, item));
    for (const auto& bundle : page->bundles())
        out.bundles.push_back(store_bundle_from_message(origins, game_id, bundle));
    // The message gives an empty text when there is no further page, and the record expresses that
    // as an unset optional.
    if (!page->next_cursor().empty()) out.next_cursor = page->next_cursor();
    return out;
}

std::expected<ItemPage, platform::IoError> read_item_list(ImageOrigins origins, json::Value value) {
    if (!map_catalog_page(value, kStorePageItems)) return std::unexpected(invalid_response());
    // Reads into a different type from the one used by the check, so it can fail on its own and
    // has its own test. The value is consumed here and must not be used afterwards.
    auto page = json::read_value<store::RawItemPage>(std::move(value));
    if (!page) return std::unexpected(invalid_response());
    ItemPage out;
    for (auto& entry : page->items) out.items.push_back(item_from_raw(origins, std::move(entry)));
    if (page->next_cursor && !page->next_cursor->empty()) out.next_cursor = std::move(page->next_cursor);
    return out;
}

}  // namespace vantor::catalog
