#pragma once

// The pattern rules behind the redaction, for the redaction itself and for
// tests that hold the searched forms to the rules as written.

#include <span>
#include <string_view>

namespace vantor::diagnostics {

struct RuleText {
    // The rule as written (Perl syntax; UTF and Unicode classes on).
    std::string_view pattern;
    // What is searched: the same rule with (*SKIP) points and a lookahead
    // that only leave out start positions where no match can begin, so a
    // search stays linear where the written rule would retry every position
    // of a long run. It finds exactly the matches and groups of `pattern`.
    std::string_view searched;
    std::string_view replacement;  // "$1", "$2": groups; anything else is literal
};

std::span<const RuleText> diagnostics_rule_texts();
std::span<const RuleText> crash_rule_texts();

}  // namespace vantor::diagnostics
