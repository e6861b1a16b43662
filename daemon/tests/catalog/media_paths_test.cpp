/*
 * Checks the rules that decide which image and video addresses from the catalog are let through,
 * and in what form. Images come out as a path, without their host, while trailers come out as a
 * full normalised address with an optional poster. Both sides are judged against a known base
 * address, so scheme, host and port have to agree before the path is of any use. The trailer tests
 * share a fixture whose media list is filled first and then read by the collecting call.
 */
#include "catalog/media_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/peer_script.h"

namespace vantor::catalog {
namespace {

text::Url url(std::string_view text) { return *text::parse_url(text); }

TEST(IdeaImagePath, StarterAndApiImages) {
    const text::Url base = url("https://api.example.net");
    const std::string starter(kStarterImagePrefix);
    // With the .webp ending, 81 letters make 86 characters, the longest starter name that passes;
    // 82 letters fail. Starter addresses are compared as exact text, so even a capital in the host
    // refuses them. API addresses are parsed first: host case and an explicit 443 make no
    // difference and a fragment is dropped, but a query refuses the image, even an empty one after
    // a bare question mark.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {starter + "castle-01.webp", "/ideas/starter/castle-01.webp"},
        {starter + "7.webp", "/ideas/starter/7.webp"},
        {starter + std::string(81, 'a') + ".webp", "/ideas/starter/" + std::string(81, 'a') + ".webp"},
        {starter + std::string(82, 'a') + ".webp", std::nullopt},
        {starter + "Castle.webp", std::nullopt},
        {starter + "-castle.webp", std::nullopt},
        {starter + "cas_tle.webp", std::nullopt},
        {starter + "castle.png", std::nullopt},
        {starter + "castle.WEBP", std::nullopt},
        {starter + ".webp", std::nullopt},
        {"http://vantor.games/ideas/starter/castle.webp", std::nullopt},
        {"https://VANTOR.games/ideas/starter/castle.webp", std::nullopt},
        {"https://api.example.net/v1/ideas/idea_1/images/img.2", "/v1/ideas/idea_1/images/img.2"},
        {"https://api.example.net:443/v1/ideas/idea_1/images/img.2", "/v1/ideas/idea_1/images/img.2"},
        {"https://API.example.net/v1/ideas/idea_1/images/img.2#top", "/v1/ideas/idea_1/images/img.2"},
        {"https://api.example.net/v1/ideas/idea_1/images/img.2?size=1", std::nullopt},
        {"https://api.example.net/v1/ideas/idea_1/images/img.2?", std::nullopt},
        {"http://api.example.net/v1/ideas/idea_1/images/img.2", std::nullopt},
        {"https://other.example.net/v1/ideas/idea_1/images/img.2", std::nullopt},
        {"https://api.example.net:8443/v1/ideas/idea_1/images/img.2", std::nullopt},
        {"https://api.example.net/v1/ideas/idea_1/images/", std::nullopt},
        {"https://api.example.net/v1/ideas/idea_1/images/a/b", std::nullopt},
        {"https://api.example.net/v2/ideas/a/images/b", std::nullopt},
        {"https://api.example.net/v1/ideas/-a/images/b", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(idea_image_path(address, base), path) << address;
}

TEST(IdeaImagePath, FirstFourImagesOnly) {
    const text::Url base = url("https://api.example.net");
    std::vector<ideas::RawIdeaImage> images;
    // The refused -b still takes one of the four places, so the result has three paths and e is
    // not pulled in to fill the gap.
    for (auto id : {"a", "-b", "c", "d", "e", "f"})
        images.push_back({"https://api.example.net/v1/ideas/i/images/" + std::string(id)});
    EXPECT_EQ(idea_image_paths(images, base),
              (std::vector<std::string>{"/v1/ideas/i/images/a", "/v1/ideas/i/images/c", "/v1/ideas/i/images/d"}));
}

class Trailers : public ::testing::Test {
protected:
    // The tail defaults to a bare question mark because an address without a query is refused as a
    // trailer, the reverse of the rule for idea images.
    static std::string source(std::string_view game, std::string_view asset, std::string_view tail = "?") {
        return "https://media.example.net/v1/games/" + std::string(game) + "/publications/pub-1/assets/" +
               std::string(asset) + "/objects/source" + std::string(tail);
    }
    // Reads the fixture's media at the time of the call, so a test must set media first. The game
    // is fixed as g1, which is why a source for g2 is refused.
    std::vector<Trailer> collect(std::vector<store::TrailerSlot> slots, std::size_t limit = 4) const {
        return collect_trailers(std::move(slots), media, "g1", creator_media, accept, limit);
    }
    // Replaces the whole media list with a single video and asks for it by its own id, so a result
    // of size 0 or 1 tells whether the address passed.
    std::vector<Trailer> one(std::string address) {
        media = {store::Media{"v", "VIDEO", std::move(address), {}}};
        return collect({{"v", std::nullopt}});
    }
    const text::Url creator_media = url("https://media.example.net");
    // Refuses variants whose address starts with bad and hands back the others unchanged, so the
    // poster tests can choose what is accepted.
    ImageVariantCheck accept = [](const store::Variant& v) -> std::optional<std::string> {
        if (v.url.starts_with("bad")) return std::nullopt;
        return v.url;
    };
    std::vector<store::Media> media;
};

TEST_F(Trailers, AddressRules) {
    // Only the names of query parameters are judged, and by case: X-Amz- with nothing after it
    // passes, x-amz-signature does not. The last two rows share a host in capitals, so it is the
    // name a that refuses the first of them. The path must name the same game and asset as the
    // request, and user details refuse the address even when only a password is given.
    const std::vector<std::pair<std::string, bool>> cases = {
        {source("g1", "v"), true},
        {source("g1", "v", "?X-Amz-Signature=ab&X-Amz-Date=1&x-id=GetObject&response-cache-control=no"), true},
        {source("g1", "v", "?x-amz-signature=ab"), false},
        {source("g1", "v", "?X-Amz-=1"), true},
        {source("g1", "v", "?X-Am=1"), false},
        {source("g1", "v", "?other=1"), false},
        {source("g1", "v", ""), false},
        {source("g1", "v", "/?"), false},
        {source("g1", "v", "?#frag"), false},
        {source("g2", "v"), false},
        {source("g1", "w"), false},
        {"http://media.example.net/v1/games/g1/publications/pub-1/assets/v/objects/source?", false},
        {"https://other.example.net/v1/games/g1/publications/pub-1/assets/v/objects/source?", false},
        {"https://media.example.net:8443/v1/games/g1/publications/pub-1/assets/v/objects/source?", false},
        {"https://media.example.net:443/v1/games/g1/publications/pub-1/assets/v/objects/source?", true},
        {"https://u@media.example.net/v1/games/g1/publications/pub-1/assets/v/objects/source?", false},
        {"https://:p@media.example.net/v1/games/g1/publications/pub-1/assets/v/objects/source?", false},
        {"https://media.example.net/v1/games/g1/publications/-p/assets/v/objects/source?", false},
        {"https://media.example.net/v1/games/g1/publications/pub-1/assets/v/objects/source/extra?", false},
        {"https://MEDIA.Example.NET/v1/games/g1/publications/pub-1/assets/v/objects/source?a=%41", false},
        {"https://MEDIA.Example.NET/v1/games/g1/publications/pub-1/assets/v/objects/source?X-Amz-A=%41 b", true},
    };
    std::vector<std::string> accepted;
    for (const auto& [address, ok] : cases) {
        auto trailers = one(address);
        EXPECT_EQ(trailers.size(), ok ? 1u : 0u) << address;
        // accepted holds pairs: the address as sent at even places and the returned one right
        // after it. The comparison at the end relies on this when it reads 2 * i + 1.
        if (!trailers.empty()) {
            accepted.push_back(address);
            accepted.push_back(trailers[0].url);
        }
    }
    // What we give back is the address as a browser's URL normalises it.
    const std::string node = testing::shell_output("command -v node 2>/dev/null");
    // The accept and refuse checks above have already run by now; a machine without node skips
    // only the comparison.
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH";
    // Reads one hex-coded address per line and prints its href in hex as well, so no character in
    // an address can break the line format.
    constexpr std::string_view kNodeHref = R"(
const fs = require('fs');
for (const line of fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0)) {
  const href = new URL(Buffer.from(line, 'hex').toString('utf8')).href;
  process.stdout.write(Buffer.from(href, 'utf8').toString('hex') + '\n');
}
)";
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < accepted.size(); i += 2) inputs.push_back(accepted[i]);
    auto hrefs = testing::run_peer(node.substr(0, node.find('\n')), kNodeHref, inputs);
    // Stops the test if node gave fewer or more lines, since the loop below indexes hrefs by
    // input.
    ASSERT_EQ(hrefs.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(accepted[2 * i + 1], hrefs[i]) << inputs[i];
}

TEST_F(Trailers, SlotsMediaPostersAndLimit) {
    EXPECT_TRUE(collect({}).empty());
    for (int i = 0; i < 6; ++i)
        media.push_back({"v" + std::to_string(i), "VIDEO", source("g1", "v" + std::to_string(i)), {}});
    std::vector<store::TrailerSlot> slots;
    // Slots run from v5 down to v0 while media runs upwards, so getting v5 to v2 shows that the
    // slots set the order and the limit cuts the tail.
    for (int i = 5; i >= 0; --i) slots.push_back({"v" + std::to_string(i), std::nullopt});
    auto four = collect(slots);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].url, source("g1", "v5"));
    EXPECT_EQ(four[3].url, source("g1", "v2"));

    // Only the first VIDEO entry of an asset counts; an IMAGE is no video.
    media = {{"a", "IMAGE", source("g1", "a"), {}},
             {"b", "VIDEO", source("g2", "b"), {}},
             {"b", "VIDEO", source("g1", "b"), {}},
             {"c", "video", source("g1", "c"), {}}};
    // For b the first VIDEO belongs to another game and is refused, and the good second one is not
    // tried. For c the lower-case type does not match.
    EXPECT_TRUE(collect({{"a", std::nullopt}, {"b", std::nullopt}, {"c", std::nullopt}}).empty());

    // Posters: the "/1920" variant wherever it stands, else the first accepted.
    media = {{"v", "VIDEO", source("g1", "v"), {}},
             {"p", "IMAGE", "", {{512, "bad/1920"}, {512, "https://i/512"}, {1920, "https://i/1920"}}},
             {"q", "IMAGE", "", {{512, "https://i/q/512"}, {256, "https://i/q/256"}}},
             {"r", "IMAGE", "", {{512, "bad/512"}}}};
    // The same video may be named by several slots, and each gives a trailer. In p the refused
    // bad/1920 is passed over and the later 1920 beats the earlier 512. A poster that is refused
    // or not found leaves the trailer in place without one.
    auto with = collect({{"v", "p"}, {"v", "q"}, {"v", "r"}, {"v", "missing"}});
    ASSERT_EQ(with.size(), 4u);
    EXPECT_EQ(with[0].poster, "https://i/1920");
    EXPECT_EQ(with[1].poster, "https://i/q/512");
    EXPECT_EQ(with[2].poster, std::nullopt);
    EXPECT_EQ(with[3].poster, std::nullopt);
}

TEST_F(Trailers, AddressLengthCap) {
    std::string address = source("g1", "v", "?X-Amz-P=");
    // Pads the parameter's value to exactly 4096 characters in total, the longest address
    // accepted; one more letter refuses it.
    address.resize(4096, 'a');
    EXPECT_EQ(one(address).size(), 1u);
    address.push_back('a');
    EXPECT_TRUE(one(address).empty());
}

// An id has 1 to 160 characters. A dot is fine inside but not in first place.
TEST(ValidId, Rules) {
    EXPECT_TRUE(is_valid_id("a.b:c-d_e"));
    EXPECT_TRUE(is_valid_id(std::string(160, '1')));
    EXPECT_FALSE(is_valid_id(std::string(161, '1')));
    EXPECT_FALSE(is_valid_id(""));
    EXPECT_FALSE(is_valid_id(".a"));
    EXPECT_FALSE(is_valid_id("a/b"));
}

}  // namespace
}  // namespace vantor::catalog
