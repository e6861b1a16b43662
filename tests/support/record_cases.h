#pragma once

// Reading payload records as the clients read a response's members, and the
// tables that the record tests are made of. Payload refusals reach no user,
// so most cases check only that a text is refused.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace vantor::testing {

inline const json::ReadOptions kResponse{.dialect = &json::kContentDialect};

// The reading's error message without its position, or "ok".
template <typename T>
std::string response_outcome(std::string_view text) {
    auto result = json::read_text<T>(text, kResponse);
    return result ? "ok" : result.error().message;
}

// Each text reads as the value.
template <typename T>
void expect_response_reads(const T& expected, const std::vector<std::string_view>& texts) {
    for (auto text : texts) {
        auto result = json::read_text<T>(text, kResponse);
        ASSERT_TRUE(result.has_value()) << text << ": " << result.error().message;
        EXPECT_EQ(*result, expected) << text;
    }
}

struct ResponseCase {
    std::string_view input;
    std::string_view expected;  // "ok" or the message
};

template <typename T>
void expect_response_outcomes(const std::vector<ResponseCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(response_outcome<T>(c.input), c.expected) << c.input;
}

template <typename T>
void expect_response_refuses(const std::vector<std::string_view>& texts) {
    for (auto text : texts) EXPECT_NE(response_outcome<T>(text), "ok") << text;
}

// Read as a client reads it and written again, or why it was refused.
template <typename T>
std::string reread(std::string_view text, const json::ReadOptions& options = kResponse) {
    auto value = json::read_text<T>(text, options);
    return value ? json::to_json(*value) : "refused: " + value.error().message;
}

// The text with its first `from` replaced by `to`.
inline std::string replace_first(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The daemon writes the value as given, and a client reads it back whole.
template <typename T>
void expect_round_trip(const T& value, std::string_view text) {
    EXPECT_EQ(json::to_json(value), text);
    auto back = json::read_text<T>(text, kResponse);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message;
    EXPECT_EQ(*back, value) << text;
}

}  // namespace vantor::testing
