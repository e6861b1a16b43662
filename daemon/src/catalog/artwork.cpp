/*
 * Plans image requests and turns fetched bytes into data URLs; the fetching itself is left to the
 * caller. plan_artwork sorts a path by kind, which settles the origin, the size cap and whether a
 * token is needed. Passport images take a separate route: check_passport_request judges the URL
 * and digest beforehand, and passport_data_url holds the body against that digest.
 */
#include "catalog/artwork.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vantor::catalog {

std::size_t artwork_size_cap(std::string_view path) {
    return is_idea_image_path(path) || path.ends_with("/1920") ? kLargeImageCap : kImageCap;
}

namespace {

std::expected<text::Url, platform::IoError> resolve(const text::Url& base, std::string_view path) {
    auto url = text::parse_url(path, &base);
    if (!url) return std::unexpected(invalid_response());
    return std::move(*url);
}

}  // namespace

std::expected<text::Url, platform::IoError> public_image_url(ImageOrigins origins, std::string_view path) {
    if (!is_game_image_path(path) && !is_item_image_path(path)) return std::unexpected(invalid_response());
    return resolve(origins.cdn_base, path);
}

std::expected<ArtworkRequest, platform::IoError> plan_artwork(ImageOrigins origins, std::string_view path,
                                                              bool has_token) {
    // Idea images come from the API origin yet need no token, so they are settled before the token
    // check below.
    if (is_idea_image_path(path)) {
        auto url = resolve(origins.api_base, path);
        if (!url) return std::unexpected(url.error());
        return ArtworkRequest{std::move(*url), kLargeImageCap, false};
    }
    const std::size_t cap = artwork_size_cap(path);
    // A path of no known kind also ends here, since public_image_url refuses what is neither a
    // game nor an item image.
    if (!me_image_path(path)) {
        auto url = public_image_url(origins, path);
        if (!url) return std::unexpected(url.error());
        return ArtworkRequest{std::move(*url), cap, false};
    }
    // Checked before the URL is resolved, so a caller without a token gets PermissionDenied
    // whatever the path would resolve to.
    if (!has_token)
        return std::unexpected(
            platform::IoError::custom(platform::ErrorKind::PermissionDenied, "sign in to see this image"));
    auto url = resolve(origins.api_base, path);
    if (!url) return std::unexpected(url.error());
    return ArtworkRequest{std::move(*url), cap, true};
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(2 * SHA256_DIGEST_LENGTH, '0');
    for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        // High half of the byte first: 0xA7 gives 10, written "a", then 7. The result is 64
        // lower-case characters.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string data_url(std::string_view content_type, std::span<const std::uint8_t> bytes) {
    std::string out = "data:";
    out += content_type;
    out += ";base64,";
    const std::size_t head = out.size();
    // Four characters for every three bytes begun: 5 bytes need 4 * ((5 + 2) / 3) = 8.
    out.resize(head + 4 * ((bytes.size() + 2) / 3) + 1);  // the encoder writes a NUL after the text
    // Large inputs go in pieces: the encoder counts in int.
    constexpr std::size_t kPiece = 3 * (1 << 20);
    std::size_t written = head;
    // A piece is 3,145,728 bytes, a multiple of three, so only the last can end in "=" padding and
    // the encoded pieces join into one text. Each piece's NUL is overwritten by the next piece,
    // and the last NUL is cut off by the resize below. Empty input skips the loop and leaves just
    // the prefix.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                            bytes.data() + at, static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::expected<text::Url, platform::IoError> check_passport_request(ImageOrigins origins, std::string_view url,
                                                                   std::string_view digest) {
    auto parsed = text::parse_url(url);
    if (!parsed || (!parsed->same_origin(origins.cdn_base) && !parsed->same_origin(origins.api_base)))
        return std::unexpected(invalid_response());
    // Matching the origin is not enough: a user name, password, query or fragment is refused too.
    // A path of exactly 1024 bytes still passes.
    if (!parsed->username.empty() || !parsed->password.empty() || parsed->query || parsed->fragment ||
        parsed->path.size() > 1024)
        return std::unexpected(invalid_response());
    if (!is_sha256_hex(digest)) return std::unexpected(invalid_response());
    return std::move(*parsed);
}

std::expected<std::string, platform::IoError> passport_data_url(std::string_view content_type,
                                                                std::span<const std::uint8_t> body,
                                                                std::string_view digest) {
    // Compared as text against lower-case digits, so a digest written in upper case would not
    // match.
    if (sha256_hex(body) != digest) return std::unexpected(invalid_response());
    return data_url(content_type, body);
}

}  // namespace vantor::catalog
