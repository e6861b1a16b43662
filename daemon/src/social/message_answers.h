#pragma once

// The platform's answers to a message post and to marking a conversation
// read, read member by member.

#include <cstdint>
#include <optional>
#include <string>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::messages {

// The posted message: an object (an empty answer counts as one) that reads
// as a direct message once its text is the text as queued.
std::optional<DirectMessage> read_posted_message(json::Value answer, const std::string& queued_text);
// "lastReadSequence": a whole number of at least 0.
std::optional<std::int64_t> read_last_read_sequence(const json::Value& answer);

}  // namespace vantor::social::messages
