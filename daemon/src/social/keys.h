#pragma once

// Mutation labels: the name of one change a social action asks for, under
// which its idempotency key is kept until the change has a final outcome.
// Every argument is written with its length in front, and an absent one
// apart from an empty one, so that two different changes never share a
// label (and so never a key). Labels never leave the daemon.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "social/records.h"

namespace vantor::social {

class MutationLabel {
public:
    explicit MutationLabel(std::string_view word) : text_(word) {}

    MutationLabel& text(std::string_view argument);
    // Absent is written apart from the empty text.
    MutationLabel& maybe(const std::optional<std::string>& argument);
    MutationLabel& number(std::uint64_t argument);
    MutationLabel& flag(bool argument);

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// rate_limited, unavailable and invalid_response: the same change is
// expected again, with the same key.
bool is_transient(Problem problem);

}  // namespace vantor::social
