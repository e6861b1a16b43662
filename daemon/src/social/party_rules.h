#pragma once

// The party actions' pure rules: a party chat message as the platform sends
// it (in chat pages and as the answer to a posted party message), the order
// of a chat's messages, and when a party replaces the published one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::parties {

// `fallback_text` stands in for a "text" that is not a string (a post's
// answer may leave it out); an empty text never reads.
std::optional<ChannelMessage> read_channel_message(const json::Value& object,
                                                   std::optional<std::string_view> fallback_text);

// The messages of one conversation in sequence order, each id once where
// copies end up side by side.
std::vector<ChannelMessage> order_chat(std::vector<ChannelMessage> messages, const std::string& conversation_id);
// A party replaces the published one unless it is the same party at a
// lower version; none always replaces.
bool replaces(const std::optional<Party>& published, const std::optional<Party>& next);

}  // namespace vantor::social::parties
