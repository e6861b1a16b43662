/*
 * Turns two platform answers into typed values, giving none for a shape that does not fit. The
 * functions are independent of each other and keep no state.
 */
#include "social/message_answers.h"

#include <algorithm>
#include <limits>

#include "social/presentation.h"

namespace vantor::social::messages {

std::optional<DirectMessage> read_posted_message(json::Value answer, const std::string& queued_text) {
    if (answer.is_null()) answer = json::Value(json::Object{});
    if (answer.kind() != json::Kind::object) return std::nullopt;
    auto& members = answer.as_object();
    // Removes every "text" member, repeated ones too, so that the queued text added next is the
    // only one the reader can find.
    std::erase_if(members, [](const json::Member& m) { return m.key == "text"; });
    members.push_back({"text", json::Value(queued_text)});
    return read_direct_message(answer);
}

std::optional<std::int64_t> read_last_read_sequence(const json::Value& answer) {
    const auto* last = answer.kind() == json::Kind::object ? answer.find("lastReadSequence") : nullptr;
    if (!last || last->kind() != json::Kind::number) return std::nullopt;
    const auto& number = last->as_number();
    if (number.cls == json::NumberClass::negative_zero) return 0;
    // Checked before the cast, as a value above the signed maximum would otherwise turn negative.
    if (number.cls != json::NumberClass::unsigned_integer ||
        number.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number.u);
}

}  // namespace vantor::social::messages
