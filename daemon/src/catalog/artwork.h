#pragma once

// The pure steps of the picture reads: size caps, the passport picture's
// checks before and after its fetch, and data URLs.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "catalog/checks.h"
#include "platform/io_error.h"
#include "text/url.h"

namespace vantor::catalog {

inline constexpr std::size_t kLargeImageCap = 4 * 1024 * 1024;
inline constexpr std::size_t kImageCap = 1024 * 1024;

// 4 MiB for an idea image and for a "/1920" variant, else 1 MiB.
std::size_t artwork_size_cap(std::string_view path);

// The CDN address of a public game or item image path; any other path is
// the invalid answer.
std::expected<text::Url, platform::IoError> public_image_url(ImageOrigins origins, std::string_view path);

// Where and how an image reference is fetched.
struct ArtworkRequest {
    text::Url url;
    std::size_t cap = kImageCap;
    bool with_token = false;  // a signed-in image, from the API origin
};
// Decided before any request: a path of no image shape is the invalid
// answer, a signed-in image without a token "sign in to see this image".
std::expected<ArtworkRequest, platform::IoError> plan_artwork(ImageOrigins origins, std::string_view path,
                                                              bool has_token);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// "data:" + type + ";base64," + the bytes in padded standard Base64.
std::string data_url(std::string_view content_type, std::span<const std::uint8_t> bytes);

// A passport picture's address, checked before any request: absolute, on
// the API or CDN origin, no user, password, query or fragment, a path of
// at most 1024 bytes; and a lower-case hex SHA-256 digest.
std::expected<text::Url, platform::IoError> check_passport_request(ImageOrigins origins, std::string_view url,
                                                                   std::string_view digest);

// The fetched picture as a data URL when its digest is the expected one.
std::expected<std::string, platform::IoError> passport_data_url(std::string_view content_type,
                                                                std::span<const std::uint8_t> body,
                                                                std::string_view digest);

}  // namespace vantor::catalog
