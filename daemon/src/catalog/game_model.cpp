/*
 * Converts raw store records into the games the catalogue hands out, and reads ratings, named
 * people and trailers. Single games and whole pages both go through game_from_raw, which returns
 * the finished game together with what remains of the raw record, for callers that need more of
 * it. A bad id, a blank name or an invalid price refuses the game, while a bad slug, language,
 * release date or image is only left out. Image URLs for screenshots, art slots and trailer
 * posters pass through game_image_ref, which ties each to its game and size.
 */
#include "catalog/game_model.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "catalog/checks.h"
#include "catalog/media_paths.h"
#include "json/codec.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace {

constexpr std::size_t kMaxScreenshots = 12;
constexpr std::size_t kMaxLanguages = 100;
constexpr std::size_t kMaxTrailers = 4;
// 2^53 - 1, an inclusive bound: a double holds every whole number up to it exactly.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// Unlike std::isdigit, this is defined for negative char values, which bytes of UTF-8 text can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c); }

// The text is kept or dropped whole, never repaired: "Star-Run" is dropped because of its
// capitals, not lowered.
std::optional<std::string> keep_slug(std::optional<std::string> slug) {
    if (!slug || slug->empty() || slug->size() > 160 ||
        !std::ranges::all_of(*slug, [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; }))
        return std::nullopt;
    return slug;
}

// Checks only length and printable ASCII without spaces, so "2025-04-30 10:00" is dropped for its
// space; the text is not parsed as a date.
std::optional<std::string> keep_published_at(std::optional<std::string> at) {
    if (!at || at->size() > 40 || !std::ranges::all_of(*at, [](char c) { return c >= 0x21 && c <= 0x7E; }))
        return std::nullopt;
    return at;
}

// A bad tag is skipped without counting towards the limit of 100. Order and repeats stay as sent.
std::vector<std::string> keep_languages(std::vector<std::string> languages) {
    std::vector<std::string> kept;
    for (auto& language : languages) {
        if (kept.size() == kMaxLanguages) break;
        if (language.empty() || language.size() > 35 ||
            !std::ranges::all_of(language, [](char c) { return is_ascii_alnum(c) || c == '-'; }))
            continue;
        kept.push_back(std::move(language));
    }
    return kept;
}

// "2025", "2025-04", "2025-Q2" or "2025-04-30", digits only where digits go.
bool is_release_date(std::string_view date) {
    // substr throws when `from` lies past the end, so this is called only once the size is known.
    auto digits = [&](std::size_t from, std::size_t count) {
        return std::ranges::all_of(date.substr(from, count), is_digit);
    };
    // The length picks the shape. Seven bytes can be a month or a quarter, told apart by the 'Q'
    // at index 5: "2025-Q2" passes and "2025-Q5" does not.
    switch (date.size()) {
    case 4: return digits(0, 4);
    case 7:
        if (!digits(0, 4) || date[4] != '-') return false;
        if (date[5] == 'Q') return date[6] >= '1' && date[6] <= '4';
        return digits(5, 2);
    case 10: return digits(0, 4) && date[4] == '-' && digits(5, 2) && date[7] == '-' && digits(8, 2);
    default: return false;
    }
}

std::uint8_t focus_percent(double fraction) {
    // Must come before the clamp, which lets NaN through; converting NaN to an integer is
    // undefined. Such a value becomes the centre, 50.
    if (!std::isfinite(fraction)) return 50;
    // For example, 0.256 gives 25.6 and so 26, and 1.7 is clamped to 100.
    return static_cast<std::uint8_t>(std::round(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

// Works on the number's text, so large values do not lose digits through a double. "-1", "1.0",
// "1e3" and "007" are all refused.
std::optional<std::uint64_t> u64_of(const json::Value& value) {
    if (value.kind() != json::Kind::number) return std::nullopt;
    const std::string& text = value.as_number().text;
    if (text.empty() || text.size() > 20 || !std::ranges::all_of(text, is_digit) ||
        (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    try {
        // Twenty digits can still exceed 64 bits: 18446744073709551615 is read, while
        // 18446744073709551616 throws and gives none.
        return std::stoull(text);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> number_of(const json::Value& value) {
    if (value.kind() != json::Kind::number) return std::nullopt;
    try {
        std::size_t used = 0;
        double number = std::stod(value.as_number().text, &used);
        // std::stod stops quietly at the first character it cannot use, so a partly read text is
        // refused here.
        if (used != value.as_number().text.size()) return std::nullopt;
        return number;
    } catch (...) {
        return std::nullopt;
    }
}

// The pointer refers into `value` and is good only while that value lives unchanged. Null covers a
// non-object, a missing member and a member that is not a string.
const std::string* text_member(const json::Value& value, std::string_view key) {
    if (value.kind() != json::Kind::object) return nullptr;
    const json::Value* member = value.find(key);
    if (!member || member->kind() != json::Kind::string) return nullptr;
    return &member->as_string();
}

}  // namespace

std::optional<ScreenedImage> screen_image_url(const PublicCatalog& catalog, std::string_view url) {
    auto screened = screen_image_url(ImageOrigins{catalog.api_base(), catalog.cdn_base()}, url);
    if (!screened) return std::nullopt;
    return ScreenedImage{std::move(screened->first), std::move(screened->second)};
}

// The checks run on the path to fetch, but the result is the URL's own path; the two can differ.
// The game id and size must match as well, so a URL of another game or another variant gives none.
std::optional<std::string> game_image_ref(const PublicCatalog& catalog, std::string_view url, std::string_view game_id,
                                          std::uint32_t size) {
    auto screened = screen_image_url(catalog, url);
    if (!screened || !is_game_image_path(screened->fetch_path)) return std::nullopt;
    // "", "v1", "store", "games", {game}, …
    std::string_view rest = screened->fetch_path;
    // Each step drops everything through the next slash: "/v1/store/games/g1/…" becomes
    // "v1/store/…", "store/…", "games/…" and then "g1/…". The shape check above ensures that these
    // slashes exist.
    for (int skip = 0; skip < 4; ++skip) rest.remove_prefix(rest.find('/') + 1);
    if (rest.substr(0, rest.find('/')) != game_id) return std::nullopt;
    if (!screened->fetch_path.ends_with("/variants/" + std::to_string(size))) return std::nullopt;
    return std::move(screened->path);
}

// `sizes` is an order of preference that outranks the order of the variants: with {1920, 512}, a
// usable 1920 wins even if a 512 is listed first. A variant whose URL is refused is passed over
// and the search goes on.
std::optional<Art> resolve_art_slot(const ArtContext& ctx, const std::optional<store::RawArt>& slot,
                                    std::initializer_list<std::uint32_t> sizes) {
    if (!slot) return std::nullopt;
    auto entry = std::ranges::find_if(
        ctx.media, [&](const store::Media& m) { return m.kind == "IMAGE" && m.asset_id == slot->asset_id; });
    if (entry == ctx.media.end() || entry->variants.empty()) return std::nullopt;
    for (std::uint32_t size : sizes) {
        for (const auto& variant : entry->variants) {
            if (variant.size != size) continue;
            if (auto path = game_image_ref(ctx.catalog, variant.url, ctx.game_id, size)) {
                // A slot without a focal point is centred, giving 50 and 50.
                const store::RawFocus focus = slot->focal_point.value_or(store::RawFocus{0.5, 0.5});
                return Art{std::move(*path), focus_percent(focus.x), focus_percent(focus.y)};
            }
        }
    }
    return std::nullopt;
}

Read<ConvertedGame> game_from_raw(const PublicCatalog& catalog, store::StoreGame raw) {
    if (!is_valid_id(raw.game_id) || text::trim_white_space(raw.name).empty())
        return std::unexpected(invalid_response());
    if (raw.price && !store::Price::is_valid(*raw.price)) return std::unexpected(invalid_response());

    Game game;
    // Copied rather than moved, so the id also stays in the raw record that is returned.
    game.id = raw.game_id;
    game.title = std::move(raw.name);
    game.subtitle = std::move(raw.subtitle);
    game.description = std::move(raw.description);
    game.tags = std::move(raw.tags);
    game.platforms = std::move(raw.supported_platforms);
    game.access_model = std::move(raw.access_model);
    game.price = std::move(raw.price);

    for (const auto& entry : raw.media) {
        if (game.screenshots.size() == kMaxScreenshots) break;
        if (entry.kind != "IMAGE") continue;
        std::optional<std::string> shot;
        for (const auto& variant : entry.variants) {
            // The assignment inside the condition leaves `shot` absent when a URL is refused, so
            // the loop tries the next 512 variant.
            if (variant.size == 512 && (shot = game_image_ref(catalog, variant.url, game.id, 512))) break;
        }
        // A usable 512 image is required: an entry with only a 1920 is skipped and does not count
        // towards the limit.
        if (!shot) continue;
        std::optional<std::string> full;
        for (const auto& variant : entry.variants) {
            if (variant.size == 1920 && (full = game_image_ref(catalog, variant.url, game.id, 1920))) break;
        }
        // Both lists grow together, so the same index names the same screenshot; without a usable
        // 1920 the 512 path stands in. This copies *shot, so it must run before the move on the
        // next line.
        game.full_screenshots.push_back(full ? std::move(*full) : *shot);
        game.screenshots.push_back(std::move(*shot));
    }
    if (!game.screenshots.empty()) game.artwork = game.screenshots.front();

    if (raw.store_art) {
        // raw.media is only read here and stays intact, since game_detail later looks up trailers
        // in the returned record.
        const ArtContext ctx{catalog, game.id, raw.media};
        const auto& desktop = raw.store_art->desktop;
        game.art.key_art = resolve_art_slot(ctx, desktop.key_art, {1920, 512});
        game.art.capsule_tall = resolve_art_slot(ctx, desktop.capsule_tall, {512, 1920});
        game.art.capsule_wide = resolve_art_slot(ctx, desktop.capsule_wide, {512, 1920});
        game.art.icon = resolve_art_slot(ctx, desktop.icon, {512});
        raw.store_art.reset();
    }

    game.slug = keep_slug(std::move(raw.slug));
    game.published_at = keep_published_at(std::move(raw.published_at));
    game.languages = keep_languages(std::move(raw.languages));
    // Ages 0 to 21 are kept; 22 and above leave the game without one.
    if (raw.minimum_age && *raw.minimum_age < 22) game.minimum_age = raw.minimum_age;
    raw.minimum_age.reset();

    if (raw.release) {
        // A stage, when given, decides alone and the coming_soon flag is ignored. A stage other
        // than these two sets both marks to false.
        if (raw.release->stage) {
            game.upcoming = *raw.release->stage == "coming_soon";
            game.early_access = *raw.release->stage == "early_access";
        } else {
            game.upcoming = raw.release->coming_soon;
        }
        if (raw.release->date && is_release_date(*raw.release->date)) game.release_date = std::move(raw.release->date);
        raw.release.reset();
    }
    game.spinnable = raw.spinnable;
    game.in_development = raw.in_development;
    game.home_eligible = raw.home_eligible;
    return ConvertedGame{std::move(game), std::move(raw)};
}

std::optional<Game> read_store_game(const PublicCatalog& catalog, json::Value value) {
    auto raw = json::read_value<store::StoreGame>(std::move(value));
    if (!raw) return std::nullopt;
    auto converted = game_from_raw(catalog, std::move(*raw));
    if (!converted) return std::nullopt;
    return std::move(converted->game);
}

std::optional<Game> read_store_game_value(const PublicCatalog& catalog, json::Value value) {
    return read_store_game(catalog, std::move(value));
}

// All or nothing: one game that game_from_raw refuses fails the page, as do too many items or a
// cursor that is too long.
Read<Page> read_store_page(const PublicCatalog& catalog, std::string_view body) {
    auto raw = store::parse_store_page(body);
    if (!raw || raw->items.size() > kMaxPageGames || (raw->next_cursor && raw->next_cursor->size() > kMaxCursorBytes))
        return std::unexpected(invalid_response());
    Page page;
    page.items.reserve(raw->items.size());
    for (auto& item : raw->items) {
        auto converted = game_from_raw(catalog, std::move(item));
        if (!converted) return std::unexpected(converted.error());
        page.items.push_back(std::move(converted->game));
    }
    // An empty cursor is treated as none, so a cursor on the returned page is never empty.
    if (raw->next_cursor && !raw->next_cursor->empty()) page.next_cursor = std::move(raw->next_cursor);
    return page;
}

// Needs the expected source and status, at least one vote and an average from 1 to 10; otherwise
// there is no rating at all.
std::optional<Rating> read_rating(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::nullopt;
    const std::string* source = text_member(value, "source");
    const std::string* status = text_member(value, "status");
    if (!source || *source != "vantor_db" || !status || *status != "available") return std::nullopt;
    const json::Value* count = value.find("count");
    auto votes = count ? u64_of(*count) : std::nullopt;
    if (!votes || *votes < 1 || *votes > kMaxSafeInteger) return std::nullopt;
    const json::Value* average_member = value.find("average");
    auto average = average_member ? number_of(*average_member) : std::nullopt;
    // Written as a negated range test so that NaN, which fails both comparisons, would be refused
    // too.
    if (!average || !(*average >= 1.0 && *average <= 10.0)) return std::nullopt;
    std::optional<std::string> observed;
    // A missing or null time is fine, but one of the wrong kind or over 64 bytes refuses the whole
    // rating.
    if (const json::Value* at = value.find("observedAt"); at && !at->is_null()) {
        if (at->kind() != json::Kind::string || at->as_string().size() > 64) return std::nullopt;
        observed = at->as_string();
    }
    // The average is stored in tenths: 8.46 gives 84.6, which rounds to 85.
    const double tenths = std::clamp(std::round(*average * 10.0), 0.0, 65535.0);
    return Rating{static_cast<std::uint16_t>(tenths), *votes, std::move(observed)};
}

// An unusable name gives no person; an unusable handle only leaves the handle absent, which
// game_listing takes as having no other games to show.
std::optional<NamedPerson> read_named_person(const json::Value& value) {
    const std::string* name = text_member(value, "name");
    if (!name) return std::nullopt;
    std::string_view trimmed = text::trim_white_space(*name);
    // The label rule, with its own length bound of 120 characters.
    auto label = clean_label(std::string(trimmed));
    if (!label) return std::nullopt;
    std::size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10: "é" takes
    // two bytes and counts once.
    for (char c : *label) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > 120) return std::nullopt;
    NamedPerson person{std::move(*label), std::nullopt};
    if (const std::string* handle = text_member(value, "handle");
        handle && !handle->empty() && handle->size() <= 64 &&
        std::ranges::all_of(*handle, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }))
        person.handle = *handle;
    return person;
}

std::vector<Trailer> trailers_from_slots(const PublicCatalog& catalog, std::string_view game_id,
                                         const std::vector<store::Media>& media,
                                         std::vector<store::TrailerSlot> slots) {
    // The video entries stand in, in media order, only when no slots were given; otherwise the
    // slots alone are passed on.
    if (slots.empty()) {
        for (const auto& entry : media) {
            if (entry.kind == "VIDEO") slots.push_back(store::TrailerSlot{entry.asset_id, std::nullopt});
        }
    }
    // Captures by reference, so it must not outlive this call. Each poster is checked against the
    // size its own variant declares.
    const ImageVariantCheck poster = [&](const store::Variant& variant) {
        return game_image_ref(catalog, variant.url, game_id, variant.size);
    };
    return collect_trailers(std::move(slots), media, game_id, catalog.creator_media_base(), poster, kMaxTrailers);
}

}  // namespace vantor::catalog
