#include "diagnostics/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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
        {"GET https://api.vantor.games/v1/store?cursor=abc&x=1#frag done",
         "GET https://api.vantor.games/v1/store done"},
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
        // Without case, the Kelvin sign is a k and the long s an s.
        {"Coo\u212Aie: a b", "Coo\u212Aie: <redacted>"},
        {"ba\u017Fic QWxhZGRpbjpvcGVu", "ba\u017Fic <redacted>"},
        {"/U\u017Fers/bob/x", "/U\u017Fers/<user>/x"},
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

// A rule whose replacements more than double the text, matches both before
// and after the room first guessed, and a long token that the cap cuts
// through: all redacted as a whole.
TEST(Redaction, GrowingRulesAndTokensAcrossTheCap) {
    std::string bearers;
    for (int i = 0; i < 400; ++i) bearers += "bearer x ";
    std::string expected;
    for (int i = 0; i < 400 && expected.size() <= 2048; ++i) expected += "bearer <redacted> ";
    EXPECT_EQ(redact_text(bearers, std::nullopt), expected.substr(0, 2048) + "\xE2\x80\xA6");

    const std::string secret(5000, 'Q');
    const std::string padding(2040, ' ');
    EXPECT_EQ(redact_text(padding + secret, std::nullopt), padding + "<redacte\xE2\x80\xA6");
    EXPECT_EQ(redact_text(padding + "x" + secret.substr(0, 40) + " y", std::nullopt), padding + "<redacte\xE2\x80\xA6");
}

TEST(Redaction, IllFormedTextIsRepairedNotDropped) {
    // Each maximal ill-formed subpart becomes U+FFFD before any rule runs.
    const std::string kReplacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases{
        {"bad \xff byte me@example.com", "bad " + kReplacement + " byte <email>"},
        {"overlong \xC0\xAF", "overlong " + kReplacement + kReplacement},
        {"surrogate \xED\xA0\x80!", "surrogate " + kReplacement + kReplacement + kReplacement + "!"},
        {"cut \xE2\x82", "cut " + kReplacement},
        {"https://h/p?token=\xff&x=1 next", "https://h/p next"},
        {"password=\xff\xfe rest", "password=<redacted> rest"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_text(c.input, std::nullopt), c.expected) << c.input;
    EXPECT_EQ(redact_crash_text("/home/\xff"
                                "carol/x",
                                std::nullopt),
              "/home/~/x");
    // The cap counts the repaired text: 682 replacements fill 2046 bytes.
    std::string repaired;
    for (int i = 0; i < 682; ++i) repaired += kReplacement;
    EXPECT_EQ(redact_text(std::string(3000, '\xff'), std::nullopt), repaired + "\xE2\x80\xA6");
}

std::string repeated(std::string_view piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

std::string capped(const std::string& text) { return text.substr(0, 2048) + "\xE2\x80\xA6"; }

TEST(Redaction, PathologicalLinesEndWithTheirOwnAnswer) {
    // 1 MiB lines that make a written rule retry every position of a long
    // run (minutes when each try scans to the run's end) or backtrack over
    // every keyword in it (a limit hit, and so "<redacted>").
    constexpr std::size_t kSize = 1 << 20;
    const std::string at_signs = repeated("a@", kSize);
    const std::string boundaries = repeated("x.", kSize) + "=";
    const std::string schemes = repeated("http://", kSize);
    const std::string keys = repeated(".token", kSize) + "=";
    const std::vector<Case> cases{
        {std::string(kSize, 'a'), "<redacted>"},
        {std::string(kSize, 'a') + "@", "<redacted>@"},
        {std::string(kSize, 'a') + "@-.", "<redacted>@-."},
        {std::string(kSize, 'x') + "=", "<redacted>="},
        {repeated("eyJ", kSize) + ".", "<redacted>."},
        {at_signs, capped(at_signs)},
        {boundaries, capped(boundaries)},
        {schemes, capped(schemes)},
        {keys, capped(keys)},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_text(c.input, std::nullopt), c.expected) << c.input.substr(0, 16);

    const std::string crash_schemes = repeated("a://", kSize);
    EXPECT_EQ(redact_crash_text(crash_schemes, std::nullopt), crash_schemes);
    EXPECT_EQ(redact_crash_text(std::string(kSize, 'a') + "@", std::nullopt), std::string(kSize, 'a') + "@");
}

TEST(Redaction, LimitHitWithholdsTheWholeText) {
    // A key run long enough to exhaust the match limit: nothing of the text
    // is let through, not even what an earlier rule already cleaned.
    const std::string endless_key = std::string(1'500'000, 'x') + "_key=v";
    EXPECT_EQ(redact_text(endless_key, std::nullopt), "<redacted>");
    EXPECT_EQ(redact_text("password=hunter2 me@example.com " + endless_key, std::nullopt), "<redacted>");
    // Forty thousand labels in one domain: the crash scrub's e-mail rule
    // runs out of stack or depth.
    EXPECT_EQ(redact_crash_text("me@host" + repeated(".c", 80'000), std::nullopt), "<redacted>");
}

TEST(CrashScrub, FoldersMailAndQueries) {
    const std::vector<Case> cases{
        {"/home/carol/x", "/home/~/x"},
        {R"(C:\Users\erin\dump)", R"(C:\Users\~\dump)"},
        {"from me.you+x@mail-host.example.org", "from [email]"},
        {"file:///x?y=1 next", "file:///x next"},
        {"custom+scheme://h/p#frag", "custom+scheme://h/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_crash_text(c.input, std::nullopt), c.expected) << c.input;
    EXPECT_EQ(redact_crash_text("/opt/games/frank/x", "/opt/games/frank"), "~/x");
}

}  // namespace
}  // namespace vantor::diagnostics
