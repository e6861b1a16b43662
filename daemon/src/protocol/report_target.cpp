#include "protocol/report_target.h"

namespace vantor::protocol {

using namespace json;

const EnumSpec& json_enum(Tag<ReportTargetKind>) {
    static const EnumSpec spec{{"user", "direct_message", "channel_message", "idea", "idea_comment", "game", "comment",
                                "assistant_turn"}};
    return spec;
}

const RecordSpec& json_record(Tag<ReportTarget>) {
    static const RecordSpec spec = record<ReportTarget>(
        "ReportTarget", UnknownKeys::refuse, {field<&ReportTarget::kind>("kind"), field<&ReportTarget::id>("id")});
    return spec;
}

}  // namespace vantor::protocol
