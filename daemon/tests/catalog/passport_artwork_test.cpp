/*
 * Checks how passport items and catalog artwork are read, requested and turned into data URLs. An
 * item's JSON gives at most one picture with its digest; a request for it must pass checks on
 * origin, length and digest, and the bytes received must match that digest before they are
 * encoded. Other artwork is planned from its path alone, which picks the origin, the size cap and
 * whether the token goes along. The digest and Base64 results are compared with command-line tools
 * as well as with fixed texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/artwork.h"
#include "catalog/passport_item.h"
#include "private_version/private_versions.h"
#include "tests/support/temp_dir.h"

namespace vantor::catalog {
namespace {

const text::Url kApi = *text::parse_url("https://api.test");
const text::Url kCdn = *text::parse_url("https://cdn.test:8443");
// Must stay below kApi and kCdn, as constants in one source file that need code to run are set up
// in the order they are written.
const ImageOrigins kOrigins{kApi, kCdn};
const std::string kDigest(64, 'a');

std::optional<passport::Item> read(std::string_view text) { return read_passport_item(*json::parse_tree(text)); }

// media is pasted in as raw JSON, so it can also be given the wrong type. extra goes after the
// presentation and needs a leading comma when it is not empty.
std::string item(std::string_view owned, std::string_view name, std::string_view obtained,
                 std::string_view media = "[]", std::string_view extra = "") {
    return R"({"ownedItemId":")" + std::string(owned) + R"(","definitionId":"def-1","obtainedAt":")" +
           std::string(obtained) + R"(","presentation":{"name":")" + std::string(name) + R"(","media":)" +
           std::string(media) + "}" + std::string(extra) + "}";
}

TEST(PassportItem, IdsNamesAndTimes) {
    const std::string t = "2025-02-28T00:00:00Z";
    // Ids reach 128 characters and names 120; one more refuses the item. The doubled backslash
    // leaves a JSON escape, so the name really holds a tab. Times may use a space or a small t
    // between date and time and may carry an offset, but the day must exist.
    const std::vector<std::pair<std::string, bool>> cases = {
        {item("a~b.c_d-e", "Badge", t), true},
        {item("...", "Badge", t), false},
        {item("a/b", "Badge", t), false},
        {item(std::string(128, 'a'), "Badge", t), true},
        {item(std::string(129, 'a'), "Badge", t), false},
        {item("a", std::string(120, 'n'), t), true},
        {item("a", std::string(121, 'n'), t), false},
        {item("a", "Bad\\tge", t), false},
        {item("a", "   ", t), false},
        {item("a", "Badge", "2025-02-30T00:00:00Z"), false},
        {item("a", "Badge", "2025-02-28 00:00:00Z"), true},
        {item("a", "Badge", "2025-02-28t00:00:00+01:00"), true},
        {item("a", "Badge", "yesterday"), false},
    };
    for (const auto& [text, reads] : cases) EXPECT_EQ(read(text).has_value(), reads) << text;
    // The no-break space at the end is trimmed along with the plain ones.
    auto trimmed = read(item("a", "  Gold Star \\u00a0", "2025-02-28 00:00:00Z"));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->name, "Gold Star");
    EXPECT_EQ(trimmed->obtained_at, "2025-02-28 00:00:00Z") << "kept as sent";
}

TEST(PassportItem, ArtworkAndRemoved) {
    const std::string t = "2025-02-28T00:00:00Z";
    const std::string png =
        R"({"contentType":"image/png","url":"https://cdn.test/p.png","digestSha256":")" + kDigest + "\"}";
    // The GIF has an unsupported type and is passed over, so the PNG in second place becomes the
    // artwork.
    auto gif_first = read(
        item("a", "B", t, R"([{"contentType":"image/gif","url":"u","digestSha256":")" + kDigest + "\"}," + png + "]"));
    ASSERT_TRUE(gif_first && gif_first->artwork);
    EXPECT_EQ(gif_first->artwork->url, "https://cdn.test/p.png");
    EXPECT_EQ(gif_first->artwork->digest, kDigest);
    // The first entry fails on its upper-case digest, the second on a URL of 2049 characters.
    // Neither refuses the item, and media that is an object instead of a list doesn't either.
    auto skipped = read(item("a", "B", t,
                             R"([{"contentType":"image/png","url":"u","digestSha256":")" + std::string(64, 'A') +
                                 R"("},{"contentType":"image/webp","url":")" + std::string(2049, 'u') +
                                 R"(","digestSha256":")" + kDigest + "\"}]"));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->artwork, std::nullopt);
    EXPECT_EQ(read(item("a", "B", t, "{}"))->artwork, std::nullopt);

    // Only a missing or null value leaves the item in place; any other marks it as removed, even
    // false.
    const std::vector<std::pair<std::string, bool>> removed = {{"", false},
                                                               {R"(,"unavailable":null)", false},
                                                               {R"(,"unavailable":false)", true},
                                                               {R"(,"unavailable":{})", true}};
    for (const auto& [extra, is_removed] : removed)
        EXPECT_EQ(read(item("a", "B", t, "[]", extra))->removed, is_removed) << extra;
}

TEST(PassportRequest, EveryCheckBeforeAnyRequest) {
    // The port is part of the origin, so cdn.test without 8443 is refused. The length rows measure
    // the path with its leading slash: 1023 letters make 1024 characters and pass, 1024 letters
    // make 1025 and fail.
    const std::vector<std::pair<std::string, bool>> urls = {
        {"https://cdn.test:8443/passport/p.png", true},
        {"https://api.test/passport/p.png", true},
        {"https://cdn.test/passport/p.png", false},
        {"https://other.test/passport/p.png", false},
        {"https://cdn.test:8443/passport/p.png?v=1", false},
        {"https://cdn.test:8443/passport/p.png#f", false},
        {"https://u@cdn.test:8443/passport/p.png", false},
        {"https://u:p@cdn.test:8443/passport/p.png", false},
        {"https://cdn.test:8443/" + std::string(1023, 'p'), true},
        {"https://cdn.test:8443/" + std::string(1024, 'p'), false},
        {"passport/p.png", false},
    };
    for (const auto& [url, passes] : urls) {
        auto checked = check_passport_request(kOrigins, url, kDigest);
        EXPECT_EQ(checked.has_value(), passes) << url;
        if (!checked) {
            EXPECT_EQ(checked.error().message(), "invalid public catalog response");
        }
    }
    // The URL is fine in both of these, so it is the digest that refuses them: it must be 64
    // characters and in lower case.
    EXPECT_FALSE(check_passport_request(kOrigins, "https://api.test/p", std::string(64, 'A')));
    EXPECT_FALSE(check_passport_request(kOrigins, "https://api.test/p", std::string(63, 'a')));
}

TEST(ArtworkCaps, ByPathShape) {
    EXPECT_EQ(artwork_size_cap("/v1/ideas/i/images/x"), kLargeImageCap);
    EXPECT_EQ(artwork_size_cap("/v1/store/games/g/publications/p/images/i/variants/1920"), kLargeImageCap);
    EXPECT_EQ(artwork_size_cap("/v1/store/games/g/publications/p/images/i/variants/512"), kImageCap);
}

TEST(ArtworkPlan, OriginCapAndToken) {
    const std::string game = "/v1/store/games/g/publications/p/images/i/variants/";
    const std::string item = "/v1/games/g/store/items/t/publications/p/images/i/variants/512";
    struct Case {
        std::string path;
        bool has_token;
        std::optional<std::string> href;
        std::size_t cap;
        bool with_token;
    };
    // Idea images come from the API and store images from the CDN, both without the token even
    // when there is one. The substr(3) drops /v1, giving paths under /v1/me/store, which go to the
    // API with the token. The path with two slashes would name another host if it were resolved as
    // a relative address, and is refused. A cap of 0 is not compared, as those rows have no plan.
    const std::vector<Case> cases = {
        {"/v1/ideas/i/images/x", false, "https://api.test/v1/ideas/i/images/x", kLargeImageCap, false},
        {"/v1/ideas/i/images/x", true, "https://api.test/v1/ideas/i/images/x", kLargeImageCap, false},
        {game + "512", false, "https://cdn.test:8443" + game + "512", kImageCap, false},
        {game + "1920", true, "https://cdn.test:8443" + game + "1920", kLargeImageCap, false},
        {item, false, "https://cdn.test:8443" + item, kImageCap, false},
        {"/v1/me" + game.substr(3) + "1920", true, "https://api.test/v1/me" + game.substr(3) + "1920", kLargeImageCap,
         true},
        {"/v1/games/g/assets/a", false, std::nullopt, 0, false},
        {"//elsewhere.test" + game + "512", false, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        auto plan = plan_artwork(kOrigins, c.path, c.has_token);
        // Once this holds, a plan exists exactly when the row has an href, so *c.href below has a
        // value to read.
        ASSERT_EQ(plan.has_value(), c.href.has_value()) << c.path;
        if (!plan) {
            EXPECT_EQ(plan.error().message(), "invalid public catalog response") << c.path;
            continue;
        }
        EXPECT_EQ(plan->url.href(), *c.href) << c.path;
        EXPECT_EQ(plan->cap, c.cap) << c.path;
        EXPECT_EQ(plan->with_token, c.with_token) << c.path;
    }
    // Without a token a /v1/me path gets its own error kind and a message meant for the user,
    // unlike a path of unknown shape.
    auto anonymous = plan_artwork(kOrigins, "/v1/me" + game.substr(3) + "512", false);
    ASSERT_FALSE(anonymous);
    EXPECT_EQ(anonymous.error().kind(), platform::ErrorKind::PermissionDenied);
    EXPECT_EQ(anonymous.error().message(), "sign in to see this image");
}

// A file that can't be opened gives an empty string rather than an error, so callers must check
// for that. Binary mode keeps the bytes as they are on every platform.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// sha256sum and base64 -d as the judges of our digest and data URL.
TEST(PassportPicture, DataUrlAgainstRealTools) {
    testing::TempDir dir;
    testing::shell_output("/usr/bin/python3 " + testing::shell_quote(VANTOR_STORE_FIXTURES) + " " +
                          testing::shell_quote(VANTOR_PROTO_DIR) + " " + testing::shell_quote(dir.path().string()));
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"picture.png", "image/png"}, {"picture.jpg", "image/jpeg"}, {"picture.webp", "image/webp"}}) {
        const auto path = dir.path() / "pictures" / name;
        const std::string body = file_bytes(path);
        ASSERT_FALSE(body.empty()) << name;
        // sha256sum prints the digest and then the file name, so the first 64 characters are the
        // digest.
        const std::string digest =
            testing::shell_output("sha256sum " + testing::shell_quote(path.string())).substr(0, 64);
        // The span only points into body, which must outlive every use of bytes.
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        auto url = passport_data_url(type, bytes, digest);
        ASSERT_TRUE(url) << name;
        const std::string prefix = "data:" + type + ";base64,";
        ASSERT_TRUE(url->starts_with(prefix));
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // base64 reads the file on the next one.
        std::ofstream(dir.path() / "encoded.txt") << url->substr(prefix.size());
        EXPECT_EQ(testing::shell_output("base64 -d " + testing::shell_quote((dir.path() / "encoded.txt").string())),
                  body)
            << name;
        std::string other = digest;
        // Changes one digit to another valid one, so the refusal comes from the mismatch and not
        // from the digest's form.
        other[0] = other[0] == '0' ? '1' : '0';
        EXPECT_FALSE(passport_data_url(type, bytes, other)) << name;
    }
}

TEST(DataUrl, PaddingAndPieces) {
    auto encode = [](std::string_view s) {
        return data_url("image/png", std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    // One byte left over gives two padding signs, two bytes give one, and no bytes leave just the
    // prefix. The fb ff pair has both + and / in its result, which tells the standard alphabet
    // from the URL one.
    EXPECT_EQ(encode(""), "data:image/png;base64,");
    EXPECT_EQ(encode("f"), "data:image/png;base64,Zg==");
    EXPECT_EQ(encode("fo"), "data:image/png;base64,Zm8=");
    EXPECT_EQ(encode("\xfb\xff"), "data:image/png;base64,+/8=");
    // Across the encoder's pieces the text is one Base64 text.
    const std::string big(3 * (1 << 20) + 2, '\xff');
    const std::string url = encode(big);
    EXPECT_EQ(url.size(), std::string("data:image/png;base64,").size() + 4 * ((big.size() + 2) / 3));
    EXPECT_TRUE(url.ends_with("//8="));
    EXPECT_EQ(url.find('='), url.size() - 1);
}

TEST(VersionLinkBody, CompactAndEscaped) {
    EXPECT_EQ(private_version::token_body("abc"), R"({"token":"abc"})");
    // Quote, backslash and line break must be escaped, or a token holding one would break the JSON
    // body.
    EXPECT_EQ(private_version::token_body("a\"b\\c\n"), R"({"token":"a\"b\\c\n"})");
}

}  // namespace
}  // namespace vantor::catalog
