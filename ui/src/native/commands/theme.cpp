/*
 * Turns colours and theme names the page sends into values for its window. The JSON kind picks one
 * reader, and whichever form is used, channels are gathered as integers from 0 to 255 and divided
 * by 255 only at the end. A value that fails its own form is not tried as another.
 */
#include "native/commands/theme.h"

#include <array>

namespace vantor::ui::commands {

namespace {

// The one answer to every refusal, so a caller learns that the colour was bad but not which part.
constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum Color";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<framework::Rgba> from_hex(std::string_view text) {
    if (text.empty() || text[0] != '#') return std::nullopt;
    text.remove_prefix(1);
    // Alpha starts at 255, so the 3 and 6 digit forms come out opaque.
    std::array<int, 4> channels{0, 0, 0, 255};
    if (text.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            int d = hex_digit(text[i]);
            if (d < 0) return std::nullopt;
            // Times 17 doubles the digit: "8" gives 136, the same as "88", and "f" gives 255.
            channels[i] = d * 17;
        }
    } else if (text.size() == 6 || text.size() == 8) {
        for (std::size_t i = 0; i < text.size() / 2; ++i) {
            int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channels[i] = hi * 16 + lo;
        }
    } else {
        return std::nullopt;
    }
    return framework::Rgba{channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0, channels[3] / 255.0};
}

std::optional<int> channel(const json::Value& value) {
    if (value.kind() != json::Kind::number) return std::nullopt;
    const auto& number = value.as_number();
    // The range is checked at full width, before the cast to int could change a large number.
    if (number.cls != json::NumberClass::unsigned_integer || number.u > 255) return std::nullopt;
    return static_cast<int>(number.u);
}

framework::Rgba rgba(const std::array<int, 4>& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

}  // namespace

std::expected<framework::Rgba, std::string> read_colour(const json::Value& value) {
    if (value.kind() == json::Kind::string) {
        if (auto colour = from_hex(value.as_string())) return *colour;
    } else if (value.kind() == json::Kind::array) {
        const auto& items = value.as_array();
        if (items.size() == 3 || items.size() == 4) {
            std::array<int, 4> c{0, 0, 0, 255};
            bool ok = true;
            for (std::size_t i = 0; i < items.size() && ok; ++i) {
                auto v = channel(items[i]);
                ok = v.has_value();
                if (ok) c[i] = *v;
            }
            if (ok) return rgba(c);
        }
    } else if (value.kind() == json::Kind::object && value.as_object().size() == 4) {
        // Exactly four members with all four keys found leaves no room for an extra key; alpha is
        // required here, unlike in the array form.
        std::array<int, 4> c{};
        constexpr std::array<std::string_view, 4> keys{"red", "green", "blue", "alpha"};
        bool ok = true;
        for (std::size_t i = 0; i < keys.size() && ok; ++i) {
            const json::Value* member = value.find(keys[i]);
            auto v = member ? channel(*member) : std::nullopt;
            ok = v.has_value();
            if (ok) c[i] = *v;
        }
        if (ok) return rgba(c);
    }
    return std::unexpected(std::string(kNoVariant));
}

bool is_dark_theme(std::string_view name) {
    if (name.size() != 4) return false;
    std::string lower;
    // Folds only A to Z, so the locale has no say.
    for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return lower == "dark";
}

}  // namespace vantor::ui::commands
