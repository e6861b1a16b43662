/*
 * Copies the JSON results of two operations into protobuf messages and encodes them. The helpers
 * throw Refused at the first value that does not fit, which saves passing an error up through
 * nested objects. Both public functions catch it and answer 502, so a half-filled message is
 * dropped and not encoded.
 */
#include "host/wire/store_answer.h"

#include "host/response/answer_reads.h"
#include "host/wire/answer_copies.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/store.pb.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

using namespace response::reads;

// Absent and null both leave the setter uncalled, so the field stays unset; a value of another
// kind refuses the whole answer.
template <typename Set>
void optional_text(const json::Value& object, std::string_view key, Set set) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->is_null()) return;
    if (value->kind() != json::Kind::string) throw Refused{};
    set(value->as_string());
}

// Fills the item in place inside the page. A throw may leave it half filled, which does no harm
// because the caller then discards the page.
void item(const json::Value& element, v1::StoreItem& out) {
    if (element.kind() != json::Kind::object) throw Refused{};
    out.set_item_id(text(element, "itemId"));
    out.set_game_id(text(element, "gameId"));
    out.set_name(text(element, "name"));
    out.set_description(text(element, "description"));
    optional_text(element, "backgroundColor", [&](const std::string& v) { out.set_background_color(v); });
    const json::Value& tags = required(element, "tags");
    if (!tags.is_null()) {
        if (tags.kind() != json::Kind::array) throw Refused{};
        // Reaching for the mutable tags marks them as present even when the array is empty. So
        // null leaves the tags unset, while [] sends a tag list with no values.
        auto& values = *out.mutable_tags();
        for (const auto& tag : tags.as_array()) {
            auto read = read_tag(tag);
            if (!read) throw Refused{};
            values.add_values(std::move(*read));
        }
    }
    const json::Value& media = required(element, "media");
    if (media.kind() != json::Kind::array) throw Refused{};
    for (const auto& asset : media.as_array()) {
        auto read = read_media_asset(asset);
        if (!read) throw Refused{};
        auto& m = *out.add_media();
        m.set_asset_id(std::move(read->asset_id));
        m.set_kind(std::move(read->kind));
        m.set_url(std::move(read->url));
        m.set_expires_at(std::move(read->expires_at));
        // Set only when the asset has variants, so that their absence stays visible in the
        // message.
        if (read->variants) m.set_variants(std::move(*read->variants));
    }
    const json::Value& price = required(element, "price");
    const json::Value& sparks = required(price, "sparksAmount");
    // The class must be checked before the unsigned member is read below; another class of number
    // is refused, not converted.
    if (sparks.kind() != json::Kind::number || sparks.as_number().cls != json::NumberClass::unsigned_integer)
        throw Refused{};
    auto& p = *out.mutable_price();
    p.set_sparks_amount(sparks.as_number().u);
    p.set_zone_id(text(price, "zoneId"));
    optional_text(price, "offerId", [&](const std::string& v) { p.set_offer_id(v); });
    optional_text(element, "slug", [&](const std::string& v) { out.set_slug(v); });
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HostProblem> encode_store_items_page(const json::Value& result) {
    try {
        v1::StorePage page;
        const json::Value& items = required(result, "items");
        if (items.kind() != json::Kind::array) throw Refused{};
        // Items keep the order of the array, and one bad item refuses the page rather than being
        // skipped.
        for (const auto& element : items.as_array()) item(element, *page.add_items());
        page.set_next_cursor(text(result, "nextCursor"));
        return proto::encode_store_page(page);
    } catch (const Refused&) {
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_analytics_result(const json::Value& result) {
    try {
        v1::AnalyticsCaptureResult out;
        out.set_status(text(result, "status"));
        return proto::encode_analytics_capture_result(out);
    } catch (const Refused&) {
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
}

}  // namespace vantor::host::wire
