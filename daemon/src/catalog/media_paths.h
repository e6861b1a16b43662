#pragma once

// What the catalogue keeps of the media addresses the platform sends: idea
// images as paths, and a game's trailers when they name the game's own asset
// on the creator-media host.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/checks.h"
#include "catalog/records.h"
#include "catalog/web_records.h"
#include "ideas/web_records.h"
#include "text/url.h"

namespace vantor::catalog {

// The web site's starter images; fixed, whatever the environment.
inline constexpr std::string_view kStarterImagePrefix = "https://vantor.games/ideas/starter/";

// "/ideas/starter/<name>.webp" for a starter image, "/v1/ideas/<id>/images/
// <id>" for an image the API at `base` serves for one idea; none otherwise.
std::optional<std::string> idea_image_path(std::string_view address, const text::Url& base);

// The paths of the idea's first four images that pass, in their order.
std::vector<std::string> idea_image_paths(const std::vector<ideas::RawIdeaImage>& images, const text::Url& base);

// The catalogue's check of one image variant: the address to show, or none.
using ImageVariantCheck = std::function<std::optional<std::string>(const store::Variant&)>;

// One trailer per slot whose video is the game's own source object on the
// creator-media origin, with only the allowed query names; at most `limit`,
// in slot order. Posters go through `accept_image_variant`.
std::vector<Trailer> collect_trailers(std::vector<store::TrailerSlot> slots, const std::vector<store::Media>& media,
                                      std::string_view game_id, const text::Url& creator_media,
                                      const ImageVariantCheck& accept_image_variant, std::size_t limit);

}  // namespace vantor::catalog
