#include "diagnostics/redaction.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "text/utf8.h"

namespace vantor::diagnostics {

namespace {

// Bounds on one match, so that no line can make a rule run away. A rule that
// hits them gives up on the whole line, which is then withheld.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::string_view kWithheld = "<redacted>";

struct Rule {
    pcre2_code* code = nullptr;
    std::string replacement;
    // Some literal text every match needs (compared without case); the rule
    // is skipped when none of it is in the line.
    std::vector<std::string_view> needles;
};

struct RuleSet {
    std::vector<Rule> rules;
    pcre2_match_context* context = nullptr;
};

Rule compile(std::string_view pattern, std::string_view replacement, std::vector<std::string_view> needles) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &offset, nullptr);
    if (code == nullptr) {
        std::fprintf(stderr, "valid redaction rule\n");
        std::abort();
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter without JIT
    return Rule{code, std::string(replacement), std::move(needles)};
}

pcre2_match_context* limits() {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    return context;
}

const RuleSet& diagnostics_rules() {
    static const RuleSet set = [] {
        RuleSet s;
        s.context = limits();
        s.rules.push_back(compile(R"(((?:https?|wss?)://[^\s\x22'<>?#]+)[?#][^\s\x22'<>]*)", "$1", {"://"}));
        s.rules.push_back(compile(R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]+)", "$1 <redacted>", {"bearer", "basic"}));
        s.rules.push_back(compile(R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)", "<token>", {"eyJ"}));
        s.rules.push_back(compile(R"((?i)\b((?:proxy-)?authorization|(?:set-)?cookie)(\s*:\s*)[^\r\n]*)",
                                  "$1$2<redacted>", {"authorization", "cookie"}));
        s.rules.push_back(compile(
            R"((?i)\b([A-Za-z0-9_.-]*(?:secret|token|passw(?:or)?d|passphrase|credential|authorization|cookie|api[_-]?key)[A-Za-z0-9_.-]*|[A-Za-z0-9_.-]*(?:key|session|signature))(["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;&}]+))",
            "$1$2<redacted>", {":", "="}));
        s.rules.push_back(compile(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "<email>", {"@"}));
        s.rules.push_back(compile(R"((?i)(/Users/|/home/|[A-Z]:\\Users\\|[A-Z]:/Users/)[^/\\\s\x22']+)", "$1<user>",
                                  {"users", "home/"}));
        s.rules.push_back(compile(R"(\b(?:usr|player|acct|account)_[0-9A-Za-z]{10,}\b)", "<account>",
                                  {"usr_", "player_", "acct_", "account_"}));
        return s;
    }();
    return set;
}

const RuleSet& crash_rules() {
    static const RuleSet set = [] {
        RuleSet s;
        s.context = limits();
        s.rules.push_back(compile(R"((?i)([/\\](?:Users|home)[/\\])[^/\\\s]+)", "$1~", {"users", "home"}));
        s.rules.push_back(compile(R"([\w.+-]+@[\w-]+(?:\.[\w-]+)+)", "[email]", {"@"}));
        s.rules.push_back(compile(R"(([a-z][a-z0-9+.-]*://[^\s?#]*)[?#][^\s]*)", "$1", {"://"}));
        return s;
    }();
    return set;
}

bool contains_ignoring_case(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (lower(haystack[i]) != lower(needle[0])) continue;
        std::size_t k = 1;
        while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// Applies the rules in order; false when a rule ran into its limits.
bool apply(const RuleSet& set, std::string& text) {
    pcre2_match_data* data = nullptr;
    std::string output;
    for (const Rule& rule : set.rules) {
        bool relevant = false;
        for (auto needle : rule.needles) relevant = relevant || contains_ignoring_case(text, needle);
        if (!relevant) continue;
        // Room for every group of every rule (three at most).
        if (data == nullptr) data = pcre2_match_data_create(8, nullptr);
        PCRE2_SIZE size = text.size() + text.size() / 2 + 64;
        for (int attempt = 0; attempt < 2; ++attempt) {
            output.resize(size);
            PCRE2_SIZE length = size;
            int rc = pcre2_substitute(rule.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_NO_UTF_CHECK,
                                      data, set.context, reinterpret_cast<PCRE2_SPTR>(rule.replacement.data()),
                                      rule.replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
            if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
                size = length;  // the length it needs
                continue;
            }
            if (rc < 0) {
                pcre2_match_data_free(data);
                return false;
            }
            output.resize(length);
            text.swap(output);
            break;
        }
    }
    if (data != nullptr) pcre2_match_data_free(data);
    return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
        out.append(text, start, at - start);
        out.append(to);
    }
    if (start == 0) return;
    out.append(text, start);
    text.swap(out);
}

void replace_home(std::string& text, std::optional<std::string_view> home) {
    if (!home || home->size() < 2) return;
    replace_all(text, *home, "~");
    std::string slashed(*home);
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    if (slashed != *home) replace_all(text, slashed, "~");
}

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '/' || c == '_';
}

bool lower_hex(std::string_view s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Tokens of 32 bytes or more are withheld unless they are plain lower-case
// hex identifiers: of a hash's length, or under a key that names one.
std::string redact_long_tokens(std::string_view text) {
    static constexpr std::array<std::string_view, 8> kHexKeys{"hash",  "sha1",   "sha256",     "sha512",
                                                              "build", "digest", "request_id", "trace_id"};
    std::string out;
    out.reserve(text.size());
    std::string key;
    std::string last_token;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_token_char(text[i])) {
            if (text[i] == ':' || text[i] == '=') {
                key = last_token;
                for (char& c : key) {
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                }
            }
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_token_char(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        bool keep = token.size() < 32;
        if (!keep && lower_hex(token)) {
            keep = token.size() == 40 || token.size() == 64 || token.size() == 128;
            for (auto suffix : kHexKeys) keep = keep || key.ends_with(suffix);
        }
        out += keep ? token : kWithheld;
        last_token.assign(token);
        key.clear();
        i = end;
    }
    return out;
}

void cap(std::string& text) {
    constexpr std::size_t kCap = 2048;
    if (text.size() <= kCap) return;
    std::size_t cut = kCap;
    // Back up to the start of the character that byte 2048 belongs to.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "\xE2\x80\xA6";
}

}  // namespace

std::string redact_text(std::string_view input, std::optional<std::string_view> home) {
    std::string text = text::to_utf8_lossy(input);
    replace_home(text, home);
    if (!apply(diagnostics_rules(), text)) return std::string(kWithheld);
    text = redact_long_tokens(text);
    cap(text);
    return text;
}

std::string scrub_crash_text(std::string_view input, std::optional<std::string_view> home) {
    std::string text = text::to_utf8_lossy(input);
    replace_home(text, home);
    if (!apply(crash_rules(), text)) return std::string(kWithheld);
    return text;
}

}  // namespace vantor::diagnostics
