#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vantor::json {

// A reading failure: one message, and where in the text it was met when the
// record was read from text (line 0 when there is no position).
struct Error {
    std::string message;
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    // "missing field `x` at line 1 column 12", or the message alone.
    std::string to_string() const;
    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> failure(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace vantor::json
