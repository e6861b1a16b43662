#include "diagnostics/redaction.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/redaction_rules.h"
#include "text/utf8.h"

namespace vantor::diagnostics {

namespace {

// Bounds on one match attempt, so that no rule can run away on any input. A
// rule that hits them fails closed: the whole text gives way to
// "<redacted>" (the log redacts line by line, so that is one line).
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::string_view kWithheld = "<redacted>";

// Several rules begin with a run of one class of characters, and a start
// inside such a run can only fail the way the run's first position did. The
// searched forms say so with (*SKIP), which resumes at the run's end instead
// of retrying every position: quadratic on a long run, and out of the match
// limit's reach, as that counts per start position. The key rule first
// checks what must follow the key, since the key ends where its run does.
constexpr std::array kDiagnosticsRules{
    RuleText{R"(((?:https?|wss?)://[^\s\x22'<>?#]+)[?#][^\s\x22'<>]*)",
             R"(((?:https?|wss?)://[^\s\x22'<>?#]+)(*SKIP)[?#][^\s\x22'<>]*)", "$1"},
    RuleText{R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]+)", R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]+)",
             "$1 <redacted>"},
    RuleText{R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)",
             R"(eyJ[A-Za-z0-9_-]{4,}(*SKIP)\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)", "<token>"},
    RuleText{R"((?i)\b((?:proxy-)?authorization|(?:set-)?cookie)(\s*:\s*)[^\r\n]*)",
             R"((?i)\b((?:proxy-)?authorization|(?:set-)?cookie)(\s*:\s*)[^\r\n]*)", "$1$2<redacted>"},
    RuleText{
        R"((?i)\b([A-Za-z0-9_.-]*(?:secret|token|passw(?:or)?d|passphrase|credential|authorization|cookie|api[_-]?key)[A-Za-z0-9_.-]*|[A-Za-z0-9_.-]*(?:key|session|signature))(["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;&}]+))",
        R"((?i)\b(?:(?=[A-Za-z0-9_.-]*+["']?\s*[:=]\s*[^\s,;&}])([A-Za-z0-9_.-]*(?:secret|token|passw(?:or)?d|passphrase|credential|authorization|cookie|api[_-]?key)[A-Za-z0-9_.-]*|[A-Za-z0-9_.-]*(?:key|session|signature))(["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;&}]+)|[A-Za-z0-9_.-]*+(*SKIP)(*F)))",
        "$1$2<redacted>"},
    RuleText{R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",
             R"([A-Za-z0-9._%+-]+(*SKIP)@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "<email>"},
    RuleText{R"((?i)(/Users/|/home/|[A-Z]:\\Users\\|[A-Z]:/Users/)[^/\\\s\x22']+)",
             R"((?i)(/Users/|/home/|[A-Z]:\\Users\\|[A-Z]:/Users/)[^/\\\s\x22']+)", "$1<user>"},
    RuleText{R"(\b(?:usr|player|acct|account)_[0-9A-Za-z]{10,}\b)",
             R"(\b(?:usr|player|acct|account)_[0-9A-Za-z]{10,}\b)", "<account>"},
};

constexpr std::array kCrashRules{
    RuleText{R"((?i)([/\\](?:Users|home)[/\\])[^/\\\s]+)", R"((?i)([/\\](?:Users|home)[/\\])[^/\\\s]+)", "$1~"},
    RuleText{R"([\w.+-]+@[\w-]+(?:\.[\w-]+)+)", R"([\w.+-]+(*SKIP)@[\w-]+(?:\.[\w-]+)+)", "[email]"},
    RuleText{R"(([a-z][a-z0-9+.-]*://[^\s?#]*)[?#][^\s]*)", R"(([a-z][a-z0-9+.-]*(*SKIP)://[^\s?#]*)(*SKIP)[?#][^\s]*)",
             "$1"},
};

pcre2_code* compile(const RuleText& text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.searched.data()), text.searched.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &offset, nullptr);
    if (code == nullptr) {
        std::fprintf(stderr, "valid redaction rule\n");
        std::abort();
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter without JIT
    return code;
}

struct Rule {
    Rule(const RuleText& rule_text, std::vector<std::string_view> rule_needles)
        : text(&rule_text), needles(std::move(rule_needles)) {}
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;
    // The sets live until the process ends; freed then, so that nothing is
    // left for a leak checker to find.
    ~Rule() { pcre2_code_free(compiled); }

    // Compiled when a text first needs it: most lines need few of the rules,
    // and none of the compiling lands on the programs' start.
    pcre2_code* code() const {
        std::call_once(once, [this] { compiled = compile(*text); });
        return compiled;
    }

    const RuleText* text;
    // Lower-case text every match needs one of (compared with the folded
    // text); the rule is skipped when none of it is there.
    std::vector<std::string_view> needles;
    mutable std::once_flag once;
    mutable pcre2_code* compiled = nullptr;
};

pcre2_match_context* limits() {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    return context;
}

struct RuleSet {
    RuleSet(std::span<const RuleText> texts, std::span<const std::vector<std::string_view>> needles)
        : context(limits()) {
        for (std::size_t i = 0; i < texts.size(); ++i) rules.emplace_back(texts[i], needles[i]);
    }
    RuleSet(const RuleSet&) = delete;
    RuleSet& operator=(const RuleSet&) = delete;
    ~RuleSet() { pcre2_match_context_free(context); }

    std::deque<Rule> rules;
    pcre2_match_context* context = nullptr;
};

// Compiled once, on first use; concurrent first callers wait for it.
const RuleSet& diagnostics_rules() {
    static const std::array<std::vector<std::string_view>, kDiagnosticsRules.size()> needles{{
        {"://"},
        {"bearer", "basic"},
        {"eyj"},
        {"authorization", "cookie"},
        // Every key the rule redacts under holds one of these words.
        {"secret", "token", "passw", "passphrase", "credential", "authorization", "cookie", "key", "session",
         "signature"},
        {"@"},
        {"users", "home/"},
        {"usr_", "player_", "acct_", "account_"},
    }};
    static const RuleSet set(kDiagnosticsRules, needles);
    return set;
}

const RuleSet& crash_rules() {
    static const std::array<std::vector<std::string_view>, kCrashRules.size()> needles{{
        {"users", "home"},
        {"@"},
        {"://"},
    }};
    static const RuleSet set(kCrashRules, needles);
    return set;
}

// The text with ASCII letters lower-cased and the two non-ASCII letters
// that fold to ASCII ones without case (long s, Kelvin sign) spelt as
// those, so that a needle found nowhere in it is in no caseless match.
void fold_into(std::string_view text, std::string& out) {
    // Sized without filling: every byte is written below.
    out.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            } else if (c == '\xC5' && text.substr(i, 2) == "\xC5\xBF") {
                c = 's';
                i += 1;
            } else if (c == '\xE2' && text.substr(i, 3) == "\xE2\x84\xAA") {
                c = 'k';
                i += 2;
            }
            buffer[n++] = c;
        }
        return n;
    });
}

bool contains(std::string_view haystack, std::string_view needle) {
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// Applies the rules in order; false when a rule ran into its limits.
bool apply(const RuleSet& set, std::string& text) {
    pcre2_match_data* data = nullptr;
    std::string output;
    std::string lower;
    fold_into(text, lower);
    for (const Rule& rule : set.rules) {
        bool relevant = false;
        for (auto needle : rule.needles) relevant = relevant || contains(lower, needle);
        if (!relevant) continue;
        // Room for every group of every rule (three at most).
        if (data == nullptr) data = pcre2_match_data_create(8, nullptr);
        // Most texts hold no match: found out without copying the text.
        int found = pcre2_match(rule.code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                PCRE2_NO_UTF_CHECK, data, set.context);
        if (found == PCRE2_ERROR_NOMATCH) continue;
        if (found < 0) {
            pcre2_match_data_free(data);
            return false;
        }
        PCRE2_SIZE size = text.size() + text.size() / 2 + 64;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // PCRE2 writes what it needs; no need to fill the room first.
            output.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
            PCRE2_SIZE length = size;
            int rc =
                pcre2_substitute(rule.code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                 PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_NO_UTF_CHECK |
                                     PCRE2_SUBSTITUTE_MATCHED,
                                 data, set.context, reinterpret_cast<PCRE2_SPTR>(rule.text->replacement.data()),
                                 rule.text->replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
            if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
                size = length;  // the length it needs
                // The first match again: measuring went through them all.
                if (pcre2_match(rule.code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                PCRE2_NO_UTF_CHECK, data, set.context) < 0) {
                    pcre2_match_data_free(data);
                    return false;
                }
                continue;
            }
            if (rc < 0) {
                pcre2_match_data_free(data);
                return false;
            }
            output.resize(length);
            text.swap(output);
            if (rc > 0) fold_into(text, lower);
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

constexpr std::size_t kCap = 2048;

// Tokens of 32 bytes or more are withheld unless they are plain lower-case
// hex identifiers: of a hash's length, or under a key that names one. Only
// what the cap keeps is worked through: past it, the rest is dropped.
std::string redact_long_tokens(std::string_view text) {
    static constexpr std::array<std::string_view, 8> kHexKeys{"hash",  "sha1",   "sha256",     "sha512",
                                                              "build", "digest", "request_id", "trace_id"};
    std::string out;
    out.reserve(std::min(text.size(), kCap + 64));
    std::string key;
    std::string_view last_token;
    for (std::size_t i = 0; i < text.size() && out.size() <= kCap;) {
        if (!is_token_char(text[i])) {
            if (text[i] == ':' || text[i] == '=') {
                key.assign(last_token);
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
        last_token = token;
        key.clear();
        i = end;
    }
    return out;
}

void cap(std::string& text) {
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

std::span<const RuleText> diagnostics_rule_texts() { return kDiagnosticsRules; }
std::span<const RuleText> crash_rule_texts() { return kCrashRules; }

std::string redact_crash_text(std::string_view input, std::optional<std::string_view> home) {
    std::string text = text::to_utf8_lossy(input);
    replace_home(text, home);
    if (!apply(crash_rules(), text)) return std::string(kWithheld);
    return text;
}

}  // namespace vantor::diagnostics
