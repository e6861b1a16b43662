#pragma once

// What a player reports: the sort of thing and its identifier.

#include <cstdint>
#include <string>

#include "json/codec.h"

namespace vantor::protocol {

enum class ReportTargetKind : std::uint8_t {
    user, direct_message, channel_message, idea, idea_comment, game, comment, assistant_turn,
};
const json::EnumSpec& json_enum(json::Tag<ReportTargetKind>);

struct ReportTarget {
    ReportTargetKind kind = ReportTargetKind::user;
    std::string id;
    bool operator==(const ReportTarget&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ReportTarget>);

}  // namespace vantor::protocol
