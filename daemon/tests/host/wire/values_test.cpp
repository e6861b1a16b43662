/*
 * Holds the byte-loop value rules to a second opinion and then to fixed examples. A seeded random
 * corpus goes through each rule and through a PCRE2 expression for the same rule, and the two
 * answers have to agree text by text. The later tests stand alone: they pin exact bounds, the
 * checks that return an optional, offset parsing, the two identity factories and the wiping of
 * JSON values. The seed is a constant, so a text that fails once fails again on the next run.
 */
#include "host/model/values.h"

// PCRE2 needs the code unit width defined before its header is included. With 8, unsuffixed names
// such as pcre2_compile stand for the byte versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/identifiers.h"

namespace vantor::model {
namespace {

// The rules' regular expressions, matched by PCRE2 as the oracle of the byte loops.
class Pattern {
public:
    // Throws on an expression that does not compile, so a typing error in the rule table stops the
    // test instead of looking like a rule that matches nothing.
    explicit Pattern(std::string_view pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The length is passed, so the view needs no terminating zero. PCRE2_DOLLAR_ENDONLY makes
        // $ match only at the very end; without it the pattern would also accept "a\n". No UTF
        // option is set, so bytes above 0x7f are matched one by one.
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_DOLLAR_ENDONLY,
                                  &error, &offset, nullptr));
        if (!code_) throw std::runtime_error("bad pattern");
        // The match data is sized from the compiled code, so this has to follow the null check.
        data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    }
    bool matches(std::string_view text) const {
        // No match and errors are both negative, so an error counts as no match. The match data is
        // written even though the method is const, so two threads must not share one Pattern.
        return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_.get(),
                           nullptr) >= 0;
    }

private:
    // Lets unique_ptr release the handle through PCRE2's own function, since these objects do not
    // come from new.
    struct FreeCode {
        void operator()(pcre2_code* c) const { pcre2_code_free(c); }
    };
    struct FreeData {
        void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
    };
    std::unique_ptr<pcre2_code, FreeCode> code_;
    std::unique_ptr<pcre2_match_data, FreeData> data_;
};

// Texts near every rule's edges: its alphabets, separators, bytes just
// outside the visible range, and lengths around each bound.
std::vector<std::string> corpus() {
    std::mt19937 random(52);
    const std::string alphabets[] = {
        "abcdefghijklmnopqrstuvwxyz0123456789", "abcz09-._", "aZ09-._:/", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
        "a-._:/ ~!\x7f\n\t\x80\xc3\xa9",
    };
    // Each length limit in the rule table stands here between its neighbours, for example 63, 64
    // and 65, or 2047, 2048 and 2049. A new limit needs its three lengths added.
    const std::size_t lengths[] = {0,   1,   2,   3,   25,  26,  27,  29,  30,  31,   63,   64,   65,  127,
                                   128, 129, 159, 160, 161, 255, 256, 257, 300, 2047, 2048, 2049, 5000};
    std::vector<std::string> texts;
    for (int round = 0; round < 400; ++round) {
        for (std::size_t length : lengths) {
            const std::string& alphabet = alphabets[random() % std::size(alphabets)];
            std::string text;
            // About a quarter of the texts start with the purchase id prefix.
            if (random() % 4 == 0) text = "gpu_";
            while (text.size() < length) text += alphabet[random() % alphabet.size()];
            // Needed for lengths below 4, where the prefix is already too long: length 2 leaves
            // "gp" and length 0 leaves an empty text.
            text.resize(length);
            texts.push_back(std::move(text));
        }
    }
    // Purchase ids: the right length, now and then a character outside the alphabet.
    const std::string crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    for (int round = 0; round < 200; ++round) {
        std::string id = "gpu_";
        while (id.size() < 30) id += crockford[random() % crockford.size()];
        // Rounds 0, 3, 6 and so on overwrite one of the 26 characters after the prefix, index 4 to
        // 29, with one that the expression refuses. The other rounds stay valid and give the
        // purchase id rule its accepted texts.
        if (round % 3 == 0) id[4 + random() % 26] = "ILOUa-"[random() % 6];
        texts.push_back(std::move(id));
    }
    for (const char* fixed : {"a", "a.b", "a..b", "a-", "-a", "a\n", "gpu_0123456789ABCDEFGHJKMNPQRS",
                              "gpu_0123456789abcdefghjkmnpqrs", "gpu_0123456789ABCDEFGHJKMNPQRI"}) {
        texts.emplace_back(fixed);
    }
    return texts;
}

TEST(ValueRules, ByteLoopsAgreeWithTheRegularExpressions) {
    struct Rule {
        const char* name;
        Pattern pattern;
        // Longest accepted text in bytes. It stands apart from the pattern because some
        // expressions set no bound themselves, such as the repeated groups of the slug key.
        std::size_t max;
        // A plain function pointer, so a check that returns an optional is adapted with a lambda
        // that captures nothing.
        bool (*check)(std::string_view);
    };
    // Bounded token, visible token and cursor share one expression and differ only in max: 256,
    // 128 and 2048.
    const Rule rules[] = {
        {"identifier", Pattern("^[A-Za-z0-9][A-Za-z0-9._:-]{0,159}$"), 160, &is_identifier},
        {"bounded key", Pattern("^[A-Za-z0-9][A-Za-z0-9._:-]{0,127}$"), 128, &is_bounded_key},
        {"id token", Pattern("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$"), 128, &text::is_id_token},
        {"slug key", Pattern("^[0-9a-z]+([-._][0-9a-z]+)*$"), 64, &is_slug_key},
        {"bounded token", Pattern("^[\\x21-\\x7e]+$"), 256, &http::is_bounded_token},
        {"visible token", Pattern("^[\\x21-\\x7e]+$"), 128,
         [](std::string_view t) { return is_visible_token(t).has_value(); }},
        {"cursor", Pattern("^[\\x21-\\x7e]+$"), 2048, &is_visible_cursor},
        {"lower-case name", Pattern("^[a-z][a-z0-9._-]{0,63}$"), 64, &is_lower_case_name},
        {"token expression", Pattern("^[A-Za-z0-9][A-Za-z0-9_.:/-]*$"), SIZE_MAX, &is_token_expression},
        {"game purchase id", Pattern("^gpu_[0-9A-HJKMNP-TV-Z]{26}$"), 30, &is_game_purchase_id},
    };
    const auto texts = corpus();
    for (const auto& rule : rules) {
        std::size_t accepted = 0;
        for (const auto& text : texts) {
            // The limit is applied before the pattern. A slug of 65 letters matches its
            // expression, yet 65 > 64 makes the expected answer false.
            const bool expected = text.size() <= rule.max && rule.pattern.matches(text);
            ASSERT_EQ(rule.check(text), expected) << rule.name << ": " << text;
            accepted += expected;
        }
        EXPECT_GT(accepted, 3u) << rule.name;  // the corpus reaches both sides of each rule
    }
}

TEST(ValueRules, Edges) {
    EXPECT_TRUE(is_identifier("a") && is_identifier("a0-.:_b") && is_identifier(std::string(160, 'a')));
    EXPECT_FALSE(is_identifier("") || is_identifier(std::string(161, 'a')) || is_identifier(".a") ||
                 is_identifier("a/b") || is_identifier("a b"));
    EXPECT_FALSE(is_bounded_key(std::string(129, 'a')));
    EXPECT_TRUE(is_slug_key("eu-west.1_a"));
    EXPECT_TRUE(is_game_purchase_id("gpu_0123456789ABCDEFGHJKMNPQRS"));
    // In order: lower-case letters, 25 characters after the prefix, and 27 instead of 26.
    for (auto bad :
         {"gpu_0123456789abcdefghjkmnpqrs", "gpu_0123456789ABCDEFGHJKMNPQR", "gpu_0123456789ABCDEFGHJKMNPQRST"})
        EXPECT_FALSE(is_game_purchase_id(bad)) << bad;
    // A separator has to stand alone between two runs of lower-case letters or digits, so two in a
    // row fail even when they differ, as in "eu-.w".
    for (auto bad : {"Eu", "-eu", "eu-", "eu--w", "eu-.w", ""}) EXPECT_FALSE(is_slug_key(bad)) << bad;
    EXPECT_FALSE(is_slug_key(std::string(65, 'a')));
    EXPECT_FALSE(http::is_bounded_token("a b") || http::is_bounded_token("a\x7f") || http::is_bounded_token("") ||
                 http::is_bounded_token(std::string(257, 'a')));
    EXPECT_TRUE(http::is_bounded_token(std::string(256, '~')));

    // An accepted token comes back as the text itself, and a refused or missing one as nullopt.
    EXPECT_EQ(is_visible_token("~"), "~");
    EXPECT_EQ(is_visible_token(std::string_view("")), std::nullopt);
    EXPECT_EQ(is_visible_token(std::nullopt), std::nullopt);
    const std::string visible(128, '!');
    EXPECT_EQ(is_visible_token(visible), visible);
    EXPECT_EQ(is_visible_token(visible + "!"), std::nullopt);
    EXPECT_EQ(is_visible_token("a\tb"), std::nullopt);

    EXPECT_EQ(is_display_text(""), "");
    std::string wide;
    // Each round adds one character of two bytes, so the text has 160 characters in 320 bytes. It
    // passes and one more letter fails, so the limit counts characters.
    for (int i = 0; i < 160; ++i) wide += "\xc3\xa9";
    EXPECT_EQ(is_display_text(wide), wide);
    EXPECT_EQ(is_display_text(wide + "a"), std::nullopt);
    // The last text ends in U+0085, a control character written in two bytes. U+00A0, tested next,
    // is accepted.
    for (auto bad : {"a\nb", "a\tb", "a\x7f", "a\xc2\x85"}) EXPECT_EQ(is_display_text(bad), std::nullopt) << bad;
    EXPECT_EQ(is_display_text("a\xc2\xa0"), "a\xc2\xa0");
    EXPECT_EQ(is_display_text(std::nullopt), std::nullopt);

    // A missing offset means 0, but an empty one is refused. The largest value is 2^32 - 1, and
    // one more gives nullopt instead of wrapping round to 0.
    EXPECT_EQ(parse_offset_seconds(std::nullopt), 0u);
    EXPECT_EQ(parse_offset_seconds("07"), 7u);
    EXPECT_EQ(parse_offset_seconds("4294967295"), 4294967295u);
    for (auto bad : {"+7", "", "4294967296", "7a"}) EXPECT_EQ(parse_offset_seconds(bad), std::nullopt) << bad;
}

TEST(ValueRules, GameIdentity) {
    EXPECT_EQ(GameBinding::make("game_1", "build.2", true, false), (GameBinding{"game_1", "build.2", true, false}));
    // Both ids are bad here and the error names game_id, so that one is checked first.
    EXPECT_EQ(GameBinding::make("bad id", "bad build", false, false),
              std::unexpected(std::string("game_id is not a bounded identifier")));
    EXPECT_EQ(GameBinding::make("g", "", false, false),
              std::unexpected(std::string("build_id is not a bounded identifier")));
    const GameBinding binding{"g", "b", false, false};
    EXPECT_TRUE(UpstreamIdentity::make(binding, "r1", "windows"));
    EXPECT_FALSE(UpstreamIdentity::make(binding, "r1", "Windows"));
    EXPECT_FALSE(UpstreamIdentity::make(binding, "", "windows"));
}

// Wiping depends on the kind of value: an array keeps its length while its strings become empty,
// an object loses its members with their keys, and a number stays as it was.
TEST(ValueRules, Wiping) {
    auto array = *json::parse_tree(R"(["secret","token"])");
    zeroize_json_value(array);
    EXPECT_EQ(array, *json::parse_tree(R"(["",""])"));
    auto object = *json::parse_tree(R"({"a":"secret","b":[1]})");
    zeroize_json_value(object);
    EXPECT_EQ(object, *json::parse_tree("{}"));
    auto number = json::Value::number("5");
    zeroize_json_value(number);
    EXPECT_EQ(number, json::Value::number("5"));
}

}  // namespace
}  // namespace vantor::model
