#pragma once

// Reading actions as the daemon reads a request's members, and the tables
// that the action tests are made of.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace vantor::testing {

inline const json::ReadOptions kRequest{.dialect = &json::kRequestDialect, .refuse_unknown_keys = true};

// The reading's error message without its position, or "ok".
template <typename T>
std::string outcome(std::string_view text) {
    auto result = json::read_text<T>(text, kRequest);
    return result ? "ok" : result.error().message;
}

struct Case {
    std::string_view input;
    std::string_view expected;  // "ok" or the message
};

template <typename T>
void expect_outcomes(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(outcome<T>(c.input), c.expected) << c.input;
}

// Each text reads as the value.
template <typename T>
void expect_reads(const T& expected, const std::vector<std::string_view>& texts) {
    for (auto text : texts) {
        auto result = json::read_text<T>(text, kRequest);
        ASSERT_TRUE(result.has_value()) << text << ": " << result.error().message;
        EXPECT_EQ(*result, expected) << text;
    }
}

// What the clients write reads back as the same value, and is written as given.
template <typename T>
void expect_written(const T& value, std::string_view text) {
    EXPECT_EQ(json::to_json(value), text);
    auto back = json::read_text<T>(json::to_json(value), kRequest);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message;
    EXPECT_EQ(*back, value) << text;
}

}  // namespace vantor::testing
