#pragma once

// Reading the platform's web records on both roads: straight from an
// answer's text, and from the value tree the text parses into.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::testing {

enum class Road { text, tree };

template <typename T>
json::Result<T> read_on(Road road, std::string_view text) {
    if (road == Road::text) return json::read_text<T>(text);
    auto tree = json::parse_tree(text);
    if (!tree) return std::unexpected(tree.error());
    return json::read_value<T>(std::move(*tree));
}

// "ok" or the refusal's message.
template <typename T>
std::string web_outcome(Road road, std::string_view text) {
    auto result = read_on<T>(road, text);
    return result ? "ok" : result.error().message;
}

// The texts read as the value on both roads.
template <typename T>
void expect_web_reads(const T& expected, const std::vector<std::string_view>& texts) {
    for (Road road : {Road::text, Road::tree}) {
        for (auto text : texts) {
            auto result = read_on<T>(road, text);
            ASSERT_TRUE(result.has_value())
                << (road == Road::text ? "text: " : "tree: ") << text << ": " << result.error().message;
            EXPECT_TRUE(*result == expected) << (road == Road::text ? "text: " : "tree: ") << text;
        }
    }
}

// The texts are refused on both roads.
template <typename T>
void expect_web_refuses(const std::vector<std::string_view>& texts) {
    for (Road road : {Road::text, Road::tree}) {
        for (auto text : texts) {
            EXPECT_NE(web_outcome<T>(road, text), "ok") << (road == Road::text ? "text: " : "tree: ") << text;
        }
    }
}

// One text and what each road makes of it: "ok", a part of the refusal's
// message, or "" for a refusal of any wording.
struct WebCase {
    std::string_view text;
    std::string_view on_text;
    std::string_view on_tree;
};

template <typename T>
void expect_web_outcomes(const std::vector<WebCase>& cases) {
    for (const auto& c : cases) {
        for (auto [road, expected] : {std::pair{Road::text, c.on_text}, std::pair{Road::tree, c.on_tree}}) {
            const std::string got = web_outcome<T>(road, c.text);
            if (expected == "ok" || expected.empty())
                EXPECT_EQ(got == "ok", expected == "ok") << (road == Road::text ? "text: " : "tree: ") << c.text;
            else
                EXPECT_NE(got.find(expected), std::string::npos)
                    << (road == Road::text ? "text: " : "tree: ") << c.text << " gave " << got;
        }
    }
}

}  // namespace vantor::testing
