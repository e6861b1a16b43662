/*
 * Reads the platform's JSON into a RawPage, checks page and rows against the limits, and moves the
 * fields into the outgoing FrontPage while each item goes through the catalogue's converter. The
 * first failure ends the read, so a partly built page is never returned. Strings are moved rather
 * than copied, which is why a row is checked before its fields are taken.
 */
#include "front_page/page_reader.h"

#include <algorithm>

#include "catalog/game_model.h"
#include "front_page/web_records.h"
#include "provider/field_checks.h"
#include "text/checks.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::front_page {

namespace {

// A title needs at least one character that is not white space; an empty one leaves visible false
// and is refused. The limit counts characters, so 200 two-byte characters pass although they take
// 400 bytes.
bool is_row_title(std::string_view title) {
    if (text::count_characters(title) > kTitleLimit) return false;
    bool visible = false;
    text::for_each_character(title, [&](char32_t c, std::string_view) {
        // Returning false ends the walk, so visible keeps the verdict of the first character that
        // is not white space.
        visible = !text::is_white_space(c);
        return !visible;
    });
    return visible;
}

}  // namespace

std::expected<FrontPage, game_page::Problem> read_front_page(json::Value value, std::string_view platform,
                                                             const catalog::PublicCatalog& catalog) {
    constexpr auto invalid = game_page::Problem::invalid_response;
    auto raw = json::read_value<RawPage>(std::move(value));
    // The row count is checked before the reserve below; together with the item limit it bounds a
    // page to 32 * 100 = 3200 games.
    if (!raw || raw->platform != platform || raw->lineup_id.empty() || raw->rows.size() > kRowLimit)
        return std::unexpected(invalid);
    FrontPage page{.lineup_id = std::move(raw->lineup_id),
                   .served_id = std::nullopt,
                   .platform = std::move(raw->platform),
                   .rows = {}};
    page.rows.reserve(raw->rows.size());
    for (auto& row : raw->rows) {
        if (!provider::is_opaque_key(row.key) || row.kind.empty() || !is_row_title(row.title) ||
            row.items.size() > kRowItemLimit || (row.tag && !provider::is_opaque_key(*row.tag)))
            return std::unexpected(invalid);
        Row out{.key = std::move(row.key),
                .kind = std::move(row.kind),
                .title = std::move(row.title),
                .tag = std::move(row.tag),
                .items = {}};
        out.items.reserve(row.items.size());
        for (auto& item : row.items) {
            auto game = catalog::read_store_game_value(catalog, std::move(item));
            if (!game) return std::unexpected(invalid);
            out.items.push_back(std::move(*game));
        }
        page.rows.push_back(std::move(out));
    }
    if (raw->served_id && provider::is_opaque_key(*raw->served_id)) page.served_id = std::move(raw->served_id);
    return page;
}

}  // namespace vantor::front_page
