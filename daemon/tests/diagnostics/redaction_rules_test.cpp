// The searched forms of the redaction rules against the rules as written:
// the same output on many generated texts, and linear where the written
// form retries every position of a long run, also without JIT.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/redaction_rules.h"

namespace vantor::diagnostics {
namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

Code compile(std::string_view pattern, bool jit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP, &error,
                            &offset, nullptr));
    if (code && jit) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

// Every match replaced, or nothing when the search failed.
std::optional<std::string> substitute(const Code& code, std::string_view text, std::string_view replacement, bool jit) {
    std::string out(text.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = out.size();
        std::uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
        if (!jit) options |= PCRE2_NO_JIT;
        int rc = pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                                  nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                                  replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
            out.resize(length);
            continue;
        }
        if (rc < 0) return std::nullopt;
        out.resize(length);
        return out;
    }
    return std::nullopt;
}

std::vector<RuleText> all_rules() {
    std::vector<RuleText> rules(diagnostics_rule_texts().begin(), diagnostics_rule_texts().end());
    rules.insert(rules.end(), crash_rule_texts().begin(), crash_rule_texts().end());
    return rules;
}

// Pieces of the rules' own syntax, so that generated texts come close to
// matching and miss in many ways. "K" is the Kelvin sign and "ſ" the long
// s, which fold to k and s without case.
const std::vector<std::string> kPieces{
    "a",           "Z",          "0",       "f",
    ".",           "-",          "_",       "%",
    "+",           "@",          "=",       ":",
    " ",           "\t",         "\n",      "\"",
    "'",           "?",          "#",       "/",
    "\\",          "}",          ",",       ";",
    "&",           "<",          "eyJ",     "http",
    "https://",    "ws://",      "wss://",  "file://",
    "://",         "token",      "Key",     "session",
    "pass",        "word",       "api_key", "bearer ",
    "Basic",       "Cookie",     "proxy-",  "authorization",
    ": ",          "home",       "/Users/", "/home/",
    "C:\\Users\\", "c:/users/",  "usr_",    "player_",
    "acct_",       "0123456789", "com",     "é",
    "K",           "ſ",          "x.y",     "a@b.cd",
};

std::string generated_text(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> count(0, 24);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::string text;
    for (std::size_t i = count(random); i > 0; --i) text += kPieces[piece(random)];
    return text;
}

TEST(RedactionRules, SearchedFormsFindWhatTheRulesFind) {
    // Hand-picked texts where a skipped start position would matter, then
    // generated ones.
    std::vector<std::string> texts{
        "a@b.cc.x9@d.ee",
        " .token=x",
        ".token=x a.b.key: 'v' x.y-session = \"q r\"",
        "xhttp://a?b https://h/p http://x http://y?z",
        "eyJabcd.eyJ.x eyJabcd.xxeyJabcd.efgh.z eyJaaaa.bbbb.",
        "\xE2\x84\xAA"
        "ey=1 \xC5\xBF"
        "ecret=2",
        "a://b c://d?e f.g+h://i#j",
        "me.you+x@mail-host.example.org @x.y a@b",
    };
    std::mt19937 random(20240531);
    for (int i = 0; i < 4000; ++i) texts.push_back(generated_text(random));

    for (const RuleText& rule : all_rules()) {
        Code written = compile(rule.pattern, false);
        Code searched = compile(rule.searched, true);
        ASSERT_TRUE(written && searched) << rule.pattern;
        for (const std::string& text : texts) {
            auto expected = substitute(written, text, rule.replacement, false);
            ASSERT_TRUE(expected.has_value()) << text;
            EXPECT_EQ(substitute(searched, text, rule.replacement, true), expected) << rule.pattern << "\n" << text;
            EXPECT_EQ(substitute(searched, text, rule.replacement, false), expected) << rule.pattern << "\n" << text;
        }
    }
}

std::string repeated(std::string_view piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

TEST(RedactionRules, SearchedFormsStayLinearWithoutJit) {
    // Each text makes the written form of some rule scan to the end of a
    // 256 KiB run from every start position: minutes in the interpreter.
    // None of them matches any rule.
    constexpr std::size_t kSize = 256 * 1024;
    const std::vector<std::string> texts{
        repeated("http://", kSize),      repeated("eyJ", kSize) + ".", repeated("x.", kSize) + "=",
        repeated(".token", kSize) + "=", repeated("a", kSize) + "@-.", repeated("a", kSize) + "@",
        repeated("a://", kSize),         repeated("ab", kSize),
    };
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, 1'000'000);
    pcre2_set_depth_limit(context, 10'000);
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    for (const RuleText& rule : all_rules()) {
        Code searched = compile(rule.searched, false);
        for (const std::string& text : texts) {
            int rc = pcre2_match(searched.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                 PCRE2_NO_JIT, data, context);
            EXPECT_EQ(rc, PCRE2_ERROR_NOMATCH) << rule.pattern << "\n" << text.substr(0, 16);
        }
    }
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
}

}  // namespace
}  // namespace vantor::diagnostics
