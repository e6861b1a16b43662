/*
 * Pins how answer headers are read: the delay from Retry-After under two policies, the no-store
 * directive, the status line, single header lines and the declared length. The two table tests run
 * each row through a loop, with SCOPED_TRACE naming the value that failed. Names are matched
 * without regard to case throughout the lists tested here.
 */
#include <gtest/gtest.h>

#include "http/answer_headers.h"
#include "provider/answer_headers.h"
#include "social/wire.h"

namespace vantor {
namespace {

// nullopt leaves Retry-After out, while an empty string sends it with an empty value. The table
// below needs both.
http::HeaderList with(std::optional<std::string> retry_after) {
    http::HeaderList headers{{"Content-Type", "application/json"}};
    if (retry_after) headers.emplace_back("Retry-After", *retry_after);
    return headers;
}

TEST(RetryAfter, PlatformAndSocialDelays) {
    // The expected delays are in seconds, and both policies answer 60 for a missing or unreadable
    // value. They part at the edges: for 0 platform gives 60 and social 1, and the caps are 3600
    // and 300, so 7200 becomes 3600 and 300. The largest 64-bit number still parses and is capped,
    // while one more overflows and counts as unreadable, giving 60.
    struct Case {
        std::optional<std::string> value;
        std::uint64_t platform;
        std::uint64_t social;
    } cases[] = {
        {std::nullopt, 60, 60},
        {"120", 120, 120},
        {" 120 ", 120, 120},
        {"\t7\t", 7, 7},
        {"+5", 5, 5},
        {"0", 60, 1},
        {"-5", 60, 60},
        {"+", 60, 60},
        {"-", 60, 60},
        {"++5", 60, 60},
        {"", 60, 60},
        {"600", 600, 300},
        {"7200", 3600, 300},
        {"soon", 60, 60},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 60, 60},
        {"18446744073709551615", 3600, 300},
        {"18446744073709551616", 60, 60},
        {"1 2", 60, 60},
        {"5\x01", 60, 60},
        {"5\xc3\xa9", 60, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)"));
        EXPECT_EQ(provider::retry_after_seconds(with(c.value)), c.platform);
        EXPECT_EQ(social::wire::social_retry_after(with(c.value)), c.social);
    }
    // Only the first Retry-After counts, whatever the case of its name.
    http::HeaderList two{{"retry-after", "9"}, {"Retry-After", "30"}};
    EXPECT_EQ(provider::retry_after_seconds(two), 9u);
}

TEST(CacheControl, NoStoreDirective) {
    // The directive has to be a whole item between commas, so "no-store=1" and "no-stored" do not
    // count. Case, blanks around an item and empty items do not matter, but a control byte in the
    // value gives false.
    struct Case {
        std::optional<std::string> value;
        bool no_store;
    } cases[] = {
        {std::nullopt, false},
        {"no-store", true},
        {"private, No-Store", true},
        {"NO-STORE ,max-age=0", true},
        {"no-store=1", false},
        {"no-cache", false},
        {"", false},
        {"no-store\x01", false},
        {"x, ,no-store", true},
        {"no-stored", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)"));
        http::HeaderList headers;
        if (c.value) headers.emplace_back("Cache-Control", *c.value);
        EXPECT_EQ(http::cache_control_no_store(headers), c.no_store);
    }
}

TEST(AnswerHeaders, LinesAndLengths) {
    // The reason text may be missing, but the code needs exactly three digits, and 099 is refused
    // although it has three.
    EXPECT_EQ(http::parse_status_line("HTTP/1.1 204 No Content\r\n"), 204);
    EXPECT_EQ(http::parse_status_line("HTTP/1.1 200\r\n"), 200);
    EXPECT_FALSE(http::parse_status_line("HTTP/1.1 20x OK\r\n"));
    EXPECT_FALSE(http::parse_status_line("HTTP/1.1 2000 OK\r\n"));
    EXPECT_FALSE(http::parse_status_line("HTTP/1.1 099 x\r\n"));
    EXPECT_FALSE(http::parse_status_line("ICY 200 OK\r\n"));

    // Blanks around the value are dropped and the name keeps its case.
    auto header = http::parse_header_line("X-Request-Id:  abc \t\r\n");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->first, "X-Request-Id");
    EXPECT_EQ(header->second, "abc");
    EXPECT_FALSE(http::parse_header_line("Bad Name: x\r\n"));
    EXPECT_FALSE(http::parse_header_line("no colon\r\n"));
    // An empty value is still a header, not a refusal.
    EXPECT_EQ(http::parse_header_line("Empty:\r\n")->second, "");

    // Tells a missing length from an unreadable one, as both return no value. Only the unreadable
    // one sets the flag.
    bool malformed = false;
    EXPECT_EQ(http::declared_length({{"content-length", "131072"}}, malformed), 131072u);
    EXPECT_FALSE(malformed);
    EXPECT_FALSE(http::declared_length({}, malformed));
    EXPECT_FALSE(malformed);
    // The last list declares two different lengths under names that differ only in case. They
    // count as the same header, so neither length is used.
    for (http::HeaderList bad : {http::HeaderList{{"Content-Length", "-1"}}, http::HeaderList{{"Content-Length", "1x"}},
                                 http::HeaderList{{"Content-Length", "1"}, {"content-length", "2"}}}) {
        EXPECT_FALSE(http::declared_length(bad, malformed));
        EXPECT_TRUE(malformed);
    }
}

}  // namespace
}  // namespace vantor
