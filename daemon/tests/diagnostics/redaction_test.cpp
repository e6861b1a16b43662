#include "diagnostics/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::diagnostics {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

const std::string kCommit = "3f2a9c1d0b8e7f6a5c4d3b2a190817161514131a";  // 40 lower-case hex

TEST(Redaction, DiagnosticsRules) {
    const std::vector<Case> cases{
        {"GET https://api.vantor.games/v1/store?cursor=abc&x=1#frag done", "GET https://api.vantor.games/v1/store done"},
        {"ws://realtime.vantor.games/v1/realtime?ticket=t", "ws://realtime.vantor.games/v1/realtime"},
        {"HTTPS://host/path?q=1", "HTTPS://host/path?q=1"},  // the URL rule is case-sensitive
        {"Authorization: Bearer abc.def", "Authorization: <redacted>"},
        {"authorization : Basic dXNlcjpwYXNz, more", "authorization : <redacted>"},
        {"header Bearer abc123 end", "header Bearer <redacted> end"},
        {"password=hunter2&user=x", "password=<redacted>&user=x"},
        {R"({"apiKey": "abc def"})", R"({"apiKey": <redacted>})"},
        {"idempotency_key=k1 session=s1", "idempotency_key=<redacted> session=<redacted>"},
        {"Set-Cookie: a=b; c=d", "Set-Cookie: <redacted>"},
        {"token eyJhbGciOi.eyJzdWIiOi.sig_nature here", "token <token> here"},
        {"mail someone.else+x@example.co.uk now", "mail <email> now"},
        {R"(C:\Users\alice\AppData\Local)", R"(C:\Users\<user>\AppData\Local)"},
        {"/home/bob/.config and /Users/carol/Library", "/home/<user>/.config and /Users/<user>/Library"},
        {"player_abcdefghij joined", "<account> joined"},
        {"player_abcdefghi joined", "player_abcdefghi joined"},
        {"Player_abcdefghij", "Player_abcdefghij"},
        {"commit " + kCommit, "commit " + kCommit},
        {"commit 3F2A9C1D0B8E7F6A5C4D3B2A190817161514131A", "commit <redacted>"},
        {"id 123e4567-e89b-12d3-a456-426614174000", "id <redacted>"},
        {"request_id=123e4567-e89b-12d3-a456-426614174000", "request_id=<redacted>"},
        {"digest: 0123456789abcdef0123456789abcdef0", "digest: 0123456789abcdef0123456789abcdef0"},
        {"value: 0123456789abcdef0123456789abcdef0", "value: <redacted>"},
        {"0123456789abcdef0123456789abcdef0", "<redacted>"},
        {"Build: 0123456789abcdef0123456789abcdef0", "Build: 0123456789abcdef0123456789abcdef0"},
        {"x-request_id=0123456789abcdef0123456789abcdef0", "x-request_id=0123456789abcdef0123456789abcdef0"},
        {"short tokens stay: abcDEF123_+/-x", "short tokens stay: abcDEF123_+/-x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_text(c.input, std::nullopt), c.expected) << c.input;
}

TEST(Redaction, HomeFolderComesFirst) {
    EXPECT_EQ(redact_text(R"(opened C:\Users\alice\AppData\x.log)", R"(C:\Users\alice)"), R"(opened ~\AppData\x.log)");
    EXPECT_EQ(redact_text("opened C:/Users/alice/AppData", R"(C:\Users\alice)"), "opened ~/AppData");
    EXPECT_EQ(redact_text("/home/dave/x", "/home/dave"), "~/x");
    EXPECT_EQ(redact_text("a/b", "/"), "a/b");  // a one-byte home is ignored
}

TEST(Redaction, LengthCapAtACharacterBoundary) {
    std::string words;
    while (words.size() < 3000) words += "ab ";
    words.resize(3000);
    EXPECT_EQ(redact_text(words, std::nullopt), words.substr(0, 2048) + "\xE2\x80\xA6");
    // Byte 2048 falls inside a three-byte character: cut before it.
    std::string prefix;
    while (prefix.size() < 2046) prefix += "ab ";
    prefix.resize(2046);
    std::string out = redact_text(prefix + "\xE2\x82\xAC tail", std::nullopt);
    EXPECT_EQ(out, prefix + "\xE2\x80\xA6");
}

TEST(Redaction, IllFormedTextIsRepairedNotDropped) {
    EXPECT_EQ(redact_text("bad \xff byte me@example.com", std::nullopt), "bad \xEF\xBF\xBD byte <email>");
}

TEST(Redaction, PathologicalLinesEndAndGiveText) {
    const std::vector<std::string> inputs{std::string(100'000, 'a'), std::string(100'000, 'a') + "@",
                                          std::string(50'000, 'x') + "=", std::string(30'000, '.') + "=v",
                                          std::string(20'000, 'a') + "@" + std::string(20'000, 'b')};
    for (const auto& input : inputs) {
        std::string out = redact_text(input, std::nullopt);
        EXPECT_LE(out.size(), 2048u + 3u);
        EXPECT_FALSE(out.empty());
    }
}

TEST(CrashScrub, FoldersMailAndQueries) {
    const std::vector<Case> cases{
        {"/home/carol/x", "/home/~/x"},
        {R"(C:\Users\erin\dump)", R"(C:\Users\~\dump)"},
        {"from me.you+x@mail-host.example.org", "from [email]"},
        {"file:///x?y=1 next", "file:///x next"},
        {"custom+scheme://h/p#frag", "custom+scheme://h/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_crash_text(c.input, std::nullopt), c.expected) << c.input;
    EXPECT_EQ(scrub_crash_text("/opt/games/frank/x", "/opt/games/frank"), "~/x");
}

}  // namespace
}  // namespace vantor::diagnostics
