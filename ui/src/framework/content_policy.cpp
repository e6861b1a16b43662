/*
 * Turns the text of a content-security policy into a list of directives and back, so that sources
 * can be added without editing the string. The usual path is parse_policy, then add_sources on the
 * same list, then write_policy. Order is kept throughout, but spacing and empty parts are not: "a
 * b; ;c" comes back as "a b; c".
 */
#include "framework/content_policy.h"

#include <algorithm>

namespace vantor::framework {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Runs of whitespace count as one separator, and text of nothing but whitespace gives an empty
// list.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::vector<PolicyDirective> parse_policy(std::string_view text) {
    std::vector<PolicyDirective> directives;
    while (!text.empty()) {
        auto semicolon = text.find(';');
        auto part = text.substr(0, semicolon);
        // Without this case the last part, which has no semicolon after it, would be read again
        // without end.
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
        auto words = split_words(part);
        if (words.empty()) continue;
        PolicyDirective directive{std::move(words.front()), {}};
        directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        directives.push_back(std::move(directive));
    }
    return directives;
}

std::string write_policy(const std::vector<PolicyDirective>& directives) {
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (const auto& source : directive.sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

// Names and sources are compared exactly, case included. When a name occurs twice, the first
// directive gets the sources, which is also the one that browsers heed.
void add_sources(std::vector<PolicyDirective>& directives, std::string_view name,
                 const std::vector<std::string>& sources) {
    auto it = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back({std::string(name), {}});
        // push_back may move the whole list, so the iterator has to be taken anew.
        it = directives.end() - 1;
    }
    for (const auto& source : sources) {
        if (std::find(it->sources.begin(), it->sources.end(), source) == it->sources.end())
            it->sources.push_back(source);
    }
}

}  // namespace vantor::framework
