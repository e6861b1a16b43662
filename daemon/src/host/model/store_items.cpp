#include "host/model/store_items.h"

#include "json/member_rules.h"

namespace vantor::economy {

using namespace json;

const RecordSpec& json_record(Tag<Price>) {
    static const RecordSpec spec =
        record<Price>("Price", kRefuse,
                      {field<&Price::sparks_amount>("sparksAmount"), field<&Price::zone_id>("zoneId"),
                       field<&Price::offer_id>("offerId")});
    return spec;
}

const RecordSpec& json_record(Tag<Page>) {
    static const RecordSpec spec =
        record<Page>("Page", kRefuse, {field<&Page::items>("items"), field<&Page::next_cursor>("nextCursor")});
    return spec;
}

}  // namespace vantor::economy

namespace vantor::model {

using namespace json;

const RecordSpec& json_record(Tag<Media>) {
    static const RecordSpec spec = record<Media>(
        "Media", kRefuse,
        {field<&Media::asset_id>("assetId"), field<&Media::kind>("kind"), field<&Media::url>("url"),
         field<&Media::expires_at>("expiresAt"),
         with_codec(field<&Media::has_variants>("variants", Presence::defaulted), &codecs::presence_flag)});
    return spec;
}

const RecordSpec& json_record(Tag<Item>) {
    static const RecordSpec spec = record<Item>(
        "Item", kRefuse,
        {field<&Item::item_id>("itemId"), field<&Item::game_id>("gameId"), field<&Item::name>("name"),
         field<&Item::description>("description"),
         with_codec(field<&Item::background_color>("backgroundColor", Presence::defaulted), &codecs::present_text),
         with_codec(field<&Item::slug>("slug", Presence::defaulted), &codecs::present_text),
         with_codec(field<&Item::tags>("tags"), &codecs::text_list_or_null), field<&Item::media>("media"),
         field<&Item::price>("price")});
    return spec;
}

const RecordSpec& json_record(Tag<CatalogItem>) {
    static const RecordSpec spec = record<CatalogItem>(
        "CatalogItem", kRefuse, {field<&CatalogItem::item>("item"), field<&CatalogItem::game_title>("gameTitle")});
    return spec;
}

const RecordSpec& json_record(Tag<CatalogPage>) {
    static const RecordSpec spec = record<CatalogPage>(
        "CatalogPage", kRefuse,
        {field<&CatalogPage::items>("items"), field<&CatalogPage::next_cursor>("nextCursor", Presence::defaulted)});
    return spec;
}

}  // namespace vantor::model
