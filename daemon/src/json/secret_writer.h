#pragma once

// A secret written into JSON text, and the measuring of a text that holds
// secrets without copying them into storage that may grow: apart from
// secret_text.h, which nearly every record includes.

#include <cstddef>
#include <string>

#include "json/secret_text.h"

namespace vantor::json {

// Writes the secret as write_string writes a text. While a SecretsMeasured
// lives on this thread it writes as many filler bytes instead, so that a
// message holding secrets can be measured, and room of exactly its size
// reserved, without copying them into storage that may grow.
void write_secret(std::string& out, const SecretText& secret);

class SecretsMeasured {
public:
    // A secret too long for `room` bytes is counted at the least it can
    // take (its bytes and the quotes), already more than the room.
    explicit SecretsMeasured(std::size_t room) noexcept;
    ~SecretsMeasured();
    SecretsMeasured(const SecretsMeasured&) = delete;
    SecretsMeasured& operator=(const SecretsMeasured&) = delete;

private:
    std::size_t previous_;
};

}  // namespace vantor::json
