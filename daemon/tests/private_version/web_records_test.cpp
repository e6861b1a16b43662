/*
 * Checks how the body of a redeem answer is read, starting from one valid version text and
 * swapping single pieces of it. Variants that must mean the same are compared with the plain
 * reading, and broken ones must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "private_version/records.h"
#include "tests/support/record_cases.h"
#include "tests/support/web_cases.h"

namespace vantor::private_version {
namespace {

using namespace testing;

// Has no minimumAge, so the plain reading also covers an absent age.
constexpr std::string_view kVersion =
    R"({"environmentId":"env_production","gameId":"g","releaseId":"r","gameName":"G","creatorId":"c",)"
    R"("targets":[{"platform":"windows","version":"1.0"}],"expiresAt":"2026-05-01T08:00:00Z"})";

// Swaps the first occurrence of `from`, which therefore has to be spelled exactly as in
// `kVersion`, punctuation included.
std::string with(std::string_view from, std::string_view to) { return replace_first(std::string(kVersion), from, to); }

// The redeem answer's body, read as the platform sends it.
TEST(VersionAnswer, AgesTargetsAndStrictExpiry) {
    auto plain = read_on<Version>(Road::text, kVersion);
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    EXPECT_EQ(plain->minimum_age, std::nullopt);
    // Three spellings of the same version: a null age beside an unknown member, 10:00 at +02:00
    // for 08:00Z, and the array form with all eight values in order.
    expect_web_reads(*plain, {with(R"("creatorId":"c",)", R"("creatorId":"c","minimumAge":null,"later":1,)"),
                              with("08:00:00Z", "10:00:00+02:00"),
                              R"(["env_production","g","r","G","c",null,[["windows","1.0"]],"2026-05-01T08:00:00Z"])"});
    // 255 is the highest age taken; 256 and -1 are refused below.
    EXPECT_EQ(
        read_on<Version>(Road::text, with(R"("creatorId":"c",)", R"("creatorId":"c","minimumAge":255,)"))->minimum_age,
        255);
    // An empty target list is valid, but a null or missing one is not.
    EXPECT_TRUE(read_on<Version>(Road::text, with(R"([{"platform":"windows","version":"1.0"}])", "[]")).has_value());
    expect_web_refuses<Version>({
        with(R"("creatorId":"c",)", R"("creatorId":"c","minimumAge":256,)"),
        with(R"("creatorId":"c",)", R"("creatorId":"c","minimumAge":-1,)"),
        with(R"([{"platform":"windows","version":"1.0"}])", "null"),
        with(R"("targets":[{"platform":"windows","version":"1.0"}],)", ""),
        with(R"({"platform":"windows","version":"1.0"})", R"({"platform":"windows"})"),
        with("2026-05-01T08:00:00Z", "2026-05-01"),
        with("2026-05-01T08:00:00Z", "tomorrow"),
        R"(["env_production","g","r","G","c",null,[["windows","1.0"]]])",
    });
    // Read from text only: a key of the table twice is refused.
    EXPECT_EQ(web_outcome<Version>(Road::text, with(R"("gameId":"g",)", R"("gameId":"g","gameId":"g",)")),
              "duplicate field `gameId`");
}

}  // namespace
}  // namespace vantor::private_version
