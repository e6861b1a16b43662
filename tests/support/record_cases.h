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

template <typename T>
void expect_response_refuses(const std::vector<std::string_view>& texts) {
    for (auto text : texts) EXPECT_NE(response_outcome<T>(text), "ok") << text;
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
