/*
 * Exercises the text and URL checks of the provider namespace, then the rules a store event must
 * meet. Most tests are tables: a loop passes each row's input to a check, compares the verdict and
 * prints the label or the input when they differ. Many rows sit on either side of a limit, so
 * moving that limit by one makes a row fail. The tests share only constants and a small helper, so
 * their order does not matter.
 */
#include "provider/field_checks.h"
#include "game_page/event_check.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::provider {
namespace {

// Repeats a whole string, which std::string(n, c) cannot do for a character of several bytes. Zero
// times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

const std::string kUlidTail = "01HZX3M8Q9ABCDEFGHJKMNPQRS";  // 26 characters of the alphabet

TEST(FieldChecks, IdentifierChecks) {
    struct Case {
        const char* what;
        // The checks all take a string_view and return bool, so a plain function pointer lets one
        // table cover several of them.
        bool (*check)(std::string_view);
        // An owning string, because many rows compute their text, and so that the NUL row keeps
        // its full length: built with an explicit 3, it holds a, NUL and b, where a bare literal
        // would end at the NUL.
        std::string text;
        bool expected;
    };
    // Opaque keys take 1 to 128 bytes of visible ASCII: the tilde, 0x7E, is the last one allowed,
    // and DEL, 0x7F, is refused. Comment bodies are counted in characters, not bytes: 500
    // four-byte characters make 2000 bytes and pass. They are counted before trimming: 499 letters
    // with a space at each end make 501 and fail. A body of nothing but white space fails too,
    // wide Unicode spaces included.
    const Case cases[] = {
        {"opaque empty", is_opaque_key, "", false},
        {"opaque 128 tildes", is_opaque_key, std::string(128, '~'), true},
        {"opaque 129 bytes", is_opaque_key, std::string(129, 'a'), false},
        {"opaque space", is_opaque_key, "a b", false},
        {"opaque non-ASCII", is_opaque_key, "caf\u00e9", false},
        {"opaque DEL", is_opaque_key, "a\x7f", false},
        {"opaque punctuation", is_opaque_key, "!#$%&'()*+,-./:;<=>?@[]^_`{|}", true},
        {"snake letters", is_lower_snake_code, "rate_limited", true},
        {"snake upper", is_lower_snake_code, "Rate", false},
        {"snake dash", is_lower_snake_code, "rate-limited", false},
        {"snake digit", is_lower_snake_code, "rate1", false},
        {"snake leading underscore", is_lower_snake_code, "_rate", false},
        {"snake 40", is_lower_snake_code, std::string(40, 'a'), true},
        {"snake 41", is_lower_snake_code, std::string(41, 'a'), false},
        {"token id", is_token_id, "call_A-9", true},
        {"token id 128", is_token_id, std::string(128, 'Z'), true},
        {"token id 129", is_token_id, std::string(129, 'Z'), false},
        {"token id dot", is_token_id, "a.b", false},
        {"token id empty", is_token_id, "", false},
        {"lower identifier digit after", is_lower_identifier, "search2_games", true},
        {"lower identifier leading digit", is_lower_identifier, "2search", false},
        {"lower identifier upper", is_lower_identifier, "Search", false},
        {"lower identifier 41", is_lower_identifier, std::string(41, 'a'), false},
        {"comment spaces only", is_comment_body, "   ", false},
        {"comment empty", is_comment_body, "", false},
        {"comment 500 four-byte", is_comment_body, repeat("\U0001F600", 500), true},
        {"comment 501", is_comment_body, std::string(501, 'a'), false},
        {"comment 500 with ends counted", is_comment_body, " " + std::string(499, 'a') + " ", false},
        {"comment NUL", is_comment_body, std::string("a\0b", 3), false},
        {"comment other space", is_comment_body, "\u3000\u2003", false},
    };
    // The label is streamed because the texts may be long, empty or unprintable and would not
    // identify the row.
    for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.expected) << c.what;
}

TEST(FieldChecks, PrefixedUlids) {
    EXPECT_TRUE(is_prefixed_ulid("sth_" + kUlidTail, "sth_"));
    EXPECT_TRUE(is_prefixed_ulid("sat_" + kUlidTail, "sat_"));
    // A well-formed id of another kind is refused; the prefix must be the one asked for.
    EXPECT_FALSE(is_prefixed_ulid("sat_" + kUlidTail, "sth_"));
    // The tail must be exactly 26 characters: this one has 25, the next 27.
    EXPECT_FALSE(is_prefixed_ulid("sth_" + kUlidTail.substr(1), "sth_"));
    EXPECT_FALSE(is_prefixed_ulid("sth_" + kUlidTail + "0", "sth_"));
    // I, L, O and U are the letters the ULID alphabet leaves out. Lower case and the dash are
    // outside it too.
    for (char bad : {'a', 'I', 'L', 'O', 'U', '-'}) {
        std::string text = "sth_" + kUlidTail;
        // Index 10 lies behind the four-byte prefix and replaces the M in the tail. The text is
        // built anew each round, so it has exactly one wrong character and the right length.
        text[10] = bad;
        EXPECT_FALSE(is_prefixed_ulid(text, "sth_")) << bad;
    }
    EXPECT_FALSE(is_prefixed_ulid(kUlidTail, "sth_"));
}

TEST(FieldChecks, TextShaping) {
    // Cutting comes before trimming: the first three characters are two spaces and an a, and
    // trimming leaves "a". The other order would give "abc".
    EXPECT_EQ(truncate_chars_trimmed("  abcdef", 3), "a");
    // The limit counts characters: two are kept here, which are four bytes, and none is split.
    EXPECT_EQ(truncate_chars_trimmed("\u00e9\u00e8\u00ea\u00eb", 2), "\u00e9\u00e8");
    EXPECT_EQ(truncate_chars_trimmed("ab  ", 10), "ab");
    EXPECT_EQ(truncate_chars_trimmed("\u2003x\u2003", 10), "x");
    EXPECT_EQ(truncate_chars_trimmed("abc", 0), "");
    // A carriage return and a line feed each become a space of their own, so the pair leaves two
    // spaces and is not merged into one.
    EXPECT_EQ(single_line_text("a\r\nb", 10), "a  b");
    EXPECT_EQ(single_line_text("a\rb\nc", 10), "a b c");
    // The line feeds become spaces first, the cut to three leaves two spaces and an a, and
    // trimming leaves "a".
    EXPECT_EQ(single_line_text("\n\nab", 3), "a");
}

TEST(FieldChecks, EscapedIdPaths) {
    const std::string base = "https://api.vantor.test";
    auto likes = api_path_with_escaped_id(base, "/v1/store/games", "game:one.two_3-x", "/likes");
    ASSERT_TRUE(likes);
    // Only the colon needs escaping; the dot, underscore and dash stay as they are.
    EXPECT_EQ(likes->href(), "https://api.vantor.test/v1/store/games/game%3Aone.two_3-x/likes");
    auto entry = api_path_with_escaped_id(base, "/v1/me/library/games", "g1", "");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, "/v1/me/library/games/g1");
    // Anything that could leave the one segment is refused.
    for (std::string_view refused : {"", ".", "..", "...", "a/b", "a?b", "a#b", "a%2Fb", "a b", "a\\b", "caf\u00e9"}) {
        // These ids are refused, not escaped. That includes a%2Fb, which already holds an escape,
        // and ids made of nothing but dots, which a URL parser may take as steps between
        // directories.
        EXPECT_FALSE(api_path_with_escaped_id(base, "/v1/store/games", refused, "/likes")) << refused;
    }
    // A leading dot is fine as long as something other than dots follows.
    EXPECT_TRUE(api_path_with_escaped_id(base, "/v1/store/games", ".a", "/likes"));
    EXPECT_FALSE(api_path_with_escaped_id("not a url", "/v1/store/games", "g1", ""));
}

TEST(FieldChecks, UrlSegments) {
    auto likes = url_with_segments("https://api.vantor.test", {"v1", "me", "idea-likes"});
    ASSERT_TRUE(likes);
    EXPECT_EQ(likes->href(), "https://api.vantor.test/v1/me/idea-likes");
    auto under = url_with_segments("https://api.vantor.test/base/", {"v1"});
    ASSERT_TRUE(under);
    // The slash that ends the base path is kept and the segment brings its own, hence the double
    // slash. A base path of just "/" does not do this, as the next case shows.
    EXPECT_EQ(under->path, "/base//v1");
    // Seven segments go in and five come out: "." and ".." are dropped, and ".." does not remove
    // the segment before it. Within a segment, the slash, question mark, hash, percent sign, space
    // and backslash are all escaped, so none of them can start a new part of the URL.
    auto encoded = url_with_segments("https://api.vantor.test/", {"a/b", "..", ".", "q?x#y", "50%", "s p", "\\"});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->path, "/a%2Fb/q%3Fx%23y/50%25/s%20p/%5C");
    // What is written parses back to the same segments.
    auto again = text::parse_url(encoded->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, encoded->path);
    // A mailto address has no hierarchical path to which segments could be added, and the relative
    // one below has no scheme or host.
    EXPECT_FALSE(url_with_segments("mailto:someone@vantor.test", {"x"}));
    EXPECT_FALSE(url_with_segments("/relative", {"x"}));
}

}  // namespace
}  // namespace vantor::provider

namespace vantor::provider {
namespace {

TEST(FieldChecks, ClientKeysAndRecordIds) {
    struct Case {
        const char* what;
        bool (*check)(std::string_view);
        std::string text;
        bool expected;
    };
    // Rows that test a character keep the length valid, so that only the character can fail. "key
    // dot" is 15 + 1 = 16 bytes, and "key non-ASCII letter" is 14 + 2 = 16, as that letter takes
    // two bytes. Client keys run from 16 to 128 bytes and record ids from 1 to 160. A bounded key
    // may hold dots and a colon, but cannot begin with a dot.
    const Case cases[] = {
        {"key 15", validate_client_key, std::string(15, 'k'), false},
        {"key 16", validate_client_key, std::string(16, 'k'), true},
        {"key 128", validate_client_key, std::string(126, 'k') + "-_", true},
        {"key 129", validate_client_key, std::string(129, 'k'), false},
        {"key dot", validate_client_key, std::string(15, 'k') + ".", false},
        {"key non-ASCII letter", validate_client_key, std::string(14, 'k') + "\u00e9", false},
        {"record empty", validate_record_id, "", false},
        {"record one", validate_record_id, "a", true},
        {"record 160", validate_record_id, std::string(160, '9'), true},
        {"record 161", validate_record_id, std::string(161, '9'), false},
        {"record colon", validate_record_id, "idea:1", false},
        {"bounded 128", is_bounded_key, "g:" + std::string(126, '.'), true},
        {"bounded 129", is_bounded_key, std::string(129, 'g'), false},
        {"bounded leading dot", is_bounded_key, ".g", false},
        {"bounded slash", is_bounded_key, "g/1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.expected) << c.what;
}

TEST(FieldChecks, EmailAddresses) {
    // 244 letters. With the ten bytes of "@b.example" the address is 254 bytes long, the longest
    // accepted; "@bc.example" makes it 255.
    const std::string local(254 - 10, 'a');
    // The second member is the address as returned, or nullopt when it is refused. White space at
    // the ends is removed, inside it is an error, and upper case is kept. The domain needs no dot.
    // The last row is 256 bytes with its spaces but passes, so the length is measured after
    // trimming.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  friend@example \u3000", "friend@example"},
        {"Friend@Example.COM", "Friend@Example.COM"},
        {"a@b@c", std::nullopt},
        {"@example.com", std::nullopt},
        {"friend@", std::nullopt},
        {"friend", std::nullopt},
        {"fri end@example.com", std::nullopt},
        {"fri\u00a0end@example.com", std::nullopt},
        {"friend\u0085@example.com", std::nullopt},
        {"friend\x01@example.com", std::nullopt},
        {local + "@b.example", local + "@b.example"},  // 254 bytes
        {local + "@bc.example", std::nullopt},         // 255 bytes
        {" " + local + "@b.example ", local + "@b.example"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(validate_email_address(text), expected) << text;
}

TEST(FieldChecks, ErrorCodeText) {
    // The code is either error.code or "error" itself when that is a string. Everything else gives
    // empty text instead of a failure: a number, a missing member, an array at the top, or a body
    // that is not JSON.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"error":{"code":"x"}})", "x"},
        {R"({"error":"x"})", "x"},
        {R"({"error":{"code":5}})", ""},
        {R"({})", ""},
        {"not json", ""},
        {R"(["error"])", ""},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(error_code_text(body), expected) << body;
}

}  // namespace
}  // namespace vantor::provider

namespace vantor::store_events {
namespace {

TEST(StoreEventCheck, Rules) {
    using A = EventAction;
    using S = Surface;
    // Builds an event with a valid game id and leaves the last two members unset, so each row
    // names only what its rule is about.
    auto event = [](A action, S surface, std::optional<std::string> served = std::nullopt,
                    std::optional<std::string> row = std::nullopt) {
        return Event{action, "game-1", surface, std::move(served), std::move(row), std::nullopt, std::nullopt};
    };
    // Takes the event by value, changes that copy and returns it. A row can thus set one more
    // member of an event without a separate variable.
    auto with = [](Event e, auto change) {
        change(e);
        return e;
    };
    struct Case {
        const char* what;
        Event event;
        bool valid;
    };
    // A served id and a row belong together and only on the front page, where impression and open
    // need them but play does not. The id must begin with lower-case "fps_", and those four bytes
    // alone suffice. A list is the reverse: refused on the front page, allowed on search or tag,
    // and not with a leading dash. Positions end at 999, game ids at 128 bytes.
    const Case cases[] = {
        {"served impression", event(A::impression, S::front_page, "fps_1", "r1"), true},
        {"impression without lineup", event(A::impression, S::front_page), false},
        {"impression elsewhere", event(A::impression, S::search), false},
        {"open on front page bare", event(A::open, S::front_page), false},
        {"open on search with list", with(event(A::open, S::search), [](Event& e) { e.list = "top-rated"; }), true},
        {"play on front page bare", event(A::play, S::front_page), true},
        {"served id of four bytes", event(A::view, S::front_page, "fps_", "r"), true},
        {"served id fps", event(A::view, S::front_page, "fps", "r"), false},
        {"served id upper", event(A::view, S::front_page, "FPS_1", "r"), false},
        {"served id off the front page", event(A::view, S::browse, "fps_1", "r"), false},
        {"served id without row", event(A::view, S::front_page, "fps_1"), false},
        {"row without served id", event(A::view, S::browse, std::nullopt, "r"), false},
        {"row with space", event(A::view, S::front_page, "fps_1", "r 1"), false},
        {"list on front page", with(event(A::view, S::front_page), [](Event& e) { e.list = "top"; }), false},
        {"list leading dash", with(event(A::view, S::tag), [](Event& e) { e.list = "-top"; }), false},
        {"list of every kind", with(event(A::view, S::tag), [](Event& e) { e.list = "Top.Rated:2024_x"; }), true},
        {"position 999", with(event(A::view, S::tag), [](Event& e) { e.position = 999; }), true},
        {"position 1000", with(event(A::view, S::tag), [](Event& e) { e.position = 1000; }), false},
        {"game id with space", with(event(A::view, S::tag), [](Event& e) { e.game_id = "game 1"; }), false},
        {"game id of 129", with(event(A::view, S::tag), [](Event& e) { e.game_id = std::string(129, 'g'); }), false},
        {"game id of 128", with(event(A::view, S::tag), [](Event& e) { e.game_id = std::string(128, '~'); }), true},
    };
    // Only the verdict is compared, not which rule refused the event, so a row meant for one rule
    // should break no other.
    for (const auto& c : cases) EXPECT_EQ(is_valid_event(c.event), c.valid) << c.what;
}

}  // namespace
}  // namespace vantor::store_events
