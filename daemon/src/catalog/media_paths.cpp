/*
 * Decides which media addresses are kept and in what form. An idea image is reduced to a path,
 * either under the fixed starter prefix or by matching the URL piece by piece against the API's
 * layout. A trailer slot is resolved by finding its video in the game's media, checking that
 * address against the game and asset ids, and then looking for a poster. An address that fails is
 * skipped, but a trailer without a poster stays.
 */
#include "catalog/media_paths.h"

#include <algorithm>
#include <ranges>

namespace vantor::catalog {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A leading slash gives an empty first piece, and a doubled or trailing one gives an empty piece
// too, which the callers' exact counts rely on. The views point into the given path and must not
// outlive it.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> pieces;
    for (auto piece : std::views::split(path, '/')) pieces.emplace_back(piece.begin(), piece.end());
    return pieces;
}

std::optional<std::string> starter_image_path(std::string_view rest) {
    constexpr std::string_view kExtension = ".webp";
    // Six bytes leave one character before the extension, 86 leave 81. The name can hold neither
    // slash nor dot, so the result stays a single file in the starter folder.
    if (rest.size() < 6 || rest.size() > 86 || !rest.ends_with(kExtension) || !is_ascii_alnum(rest.front()))
        return std::nullopt;
    const std::string_view name = rest.substr(0, rest.size() - kExtension.size());
    if (!std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
        return std::nullopt;
    return "/ideas/starter/" + std::string(rest);
}

// The pointer refers into the given vector, and the first match wins when an asset is listed
// twice.
const store::Media* first_media(const std::vector<store::Media>& media, std::string_view kind,
                                std::string_view asset_id) {
    auto found =
        std::ranges::find_if(media, [&](const store::Media& m) { return m.kind == kind && m.asset_id == asset_id; });
    return found == media.end() ? nullptr : &*found;
}

// These are query names found on presigned S3 addresses. Case matters, so "x-amz-date" is refused.
bool allowed_query_name(std::string_view name) {
    return (name.size() >= 6 && name.starts_with("X-Amz-")) || name == "response-cache-control" || name == "x-id";
}

// The normalised address of the slot's video, or none when it breaks a rule.
std::optional<std::string> trailer_address(const store::Media& video, std::string_view game_id,
                                           std::string_view asset_id, const text::Url& creator_media) {
    if (video.url.size() > 4096) return std::nullopt;
    auto url = text::parse_url(video.url);
    if (!url) return std::nullopt;
    const auto pieces = split_path(url->path);
    // "/v1/games/G/publications/P/assets/A/objects/source" gives ten pieces, the first one empty.
    // The count is tested before any piece is indexed, and G and A must be this game and this
    // slot's asset.
    const bool path_ok = !url->opaque_path && pieces.size() == 10 && pieces[0].empty() && pieces[1] == "v1" &&
                         pieces[2] == "games" && pieces[3] == game_id && pieces[4] == "publications" &&
                         is_valid_id(pieces[5]) && pieces[6] == "assets" && pieces[7] == asset_id &&
                         is_valid_id(asset_id) && pieces[8] == "objects" && pieces[9] == "source";
    if (!path_ok || !url->query) return std::nullopt;
    if (!std::ranges::all_of(text::parse_urlencoded(*url->query),
                             [](const auto& pair) { return allowed_query_name(pair.first); }))
        return std::nullopt;
    // The scheme has its own test because a creator-media base on plain http would let an http
    // address match its origin. User, password and fragment are not part of an origin, so they are
    // tested as well.
    if (!url->same_origin(creator_media) || url->scheme != "https" || !url->username.empty() ||
        !url->password.empty() || url->fragment)
        return std::nullopt;
    return url->href();
}

std::optional<std::string> poster_address(const store::TrailerSlot& slot, const std::vector<store::Media>& media,
                                          const ImageVariantCheck& accept_image_variant) {
    if (!slot.poster_asset_id) return std::nullopt;
    const store::Media* image = first_media(media, "IMAGE", *slot.poster_asset_id);
    if (image == nullptr) return std::nullopt;
    std::optional<std::string> first;
    for (const auto& variant : image->variants) {
        auto accepted = accept_image_variant(variant);
        if (!accepted) continue;
        // An address ending in "/1920" is taken at once, wherever it stands; otherwise the first
        // accepted variant is used. Accepted sizes 640, 1280 and 1920 give 1920, while 640 and
        // 1280 give 640.
        if (accepted->ends_with("/1920")) return accepted;
        if (!first) first = std::move(accepted);
    }
    return first;
}

}  // namespace

std::optional<std::string> idea_image_path(std::string_view address, const text::Url& base) {
    // An address with the starter prefix is settled here; if its name fails, it is not tried as an
    // API image.
    if (address.starts_with(kStarterImagePrefix)) return starter_image_path(address.substr(kStarterImagePrefix.size()));
    auto url = text::parse_url(address);
    if (!url || !url->same_origin(base) || url->query || url->opaque_path) return std::nullopt;
    const auto pieces = split_path(url->path);
    if (pieces.size() != 6 || !pieces[0].empty() || pieces[1] != "v1" || pieces[2] != "ideas" ||
        !is_valid_id(pieces[3]) || pieces[4] != "images" || !is_valid_id(pieces[5]))
        return std::nullopt;
    return url->path;
}

std::vector<std::string> idea_image_paths(const std::vector<ideas::RawIdeaImage>& images, const text::Url& base) {
    std::vector<std::string> paths;
    // Four images are looked at, not four kept: if the second fails, three paths come back and a
    // fifth image does not move up.
    for (const auto& image : images | std::views::take(4)) {
        if (auto path = idea_image_path(image.url, base)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::vector<Trailer> collect_trailers(std::vector<store::TrailerSlot> slots, const std::vector<store::Media>& media,
                                      std::string_view game_id, const text::Url& creator_media,
                                      const ImageVariantCheck& accept_image_variant, std::size_t limit) {
    std::vector<Trailer> trailers;
    for (auto& slot : slots) {
        // Here the limit counts finished trailers, so a slot that fails leaves room for a later
        // one.
        if (trailers.size() >= limit) break;
        const store::Media* video = first_media(media, "VIDEO", slot.asset_id);
        if (video == nullptr) continue;
        auto address = trailer_address(*video, game_id, slot.asset_id, creator_media);
        if (!address) continue;
        trailers.push_back(Trailer{std::move(*address), poster_address(slot, media, accept_image_variant)});
    }
    return trailers;
}

}  // namespace vantor::catalog
