/*
 * Gives the JSON form of a report target, an object with exactly the keys kind and id.
 */
#include "protocol/report_target.h"

namespace vantor::protocol {

using namespace json;

const EnumSpec& json_enum(Tag<ReportTargetKind>) {
    static const EnumSpec spec = enum_spec(enum_names<ReportTargetKind>({{ReportTargetKind::user, "user"}, {ReportTargetKind::direct_message, "direct_message"}, {ReportTargetKind::channel_message, "channel_message"}, {ReportTargetKind::idea, "idea"}, {ReportTargetKind::idea_comment, "idea_comment"}, {ReportTargetKind::game, "game"}, {ReportTargetKind::comment, "comment"}, {ReportTargetKind::assistant_turn, "assistant_turn"}}));
    return spec;
}

// Here "kind" is an ordinary field and not a variant's tag: each kind has the same shape, as in
// {"kind":"idea","id":"i1"}, and the enum table above supplies its names.
const RecordSpec& json_record(Tag<ReportTarget>) {
    static const RecordSpec spec = record<ReportTarget>(
        "ReportTarget", UnknownKeys::refuse, {field<&ReportTarget::kind>("kind"), field<&ReportTarget::id>("id")});
    return spec;
}

}  // namespace vantor::protocol
