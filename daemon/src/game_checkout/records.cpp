/*
 * Holds the tables that tie the checkout types to their JSON keys and texts, which the codec finds
 * by the Tag overload of each type. The specs are function-local statics, built on the first call
 * and then returned by reference, so callers share one copy. The quoted strings are the wire
 * format: renaming a C++ member leaves it alone, while editing a string changes what the other
 * side must send or read.
 */
#include "game_checkout/records.h"

namespace vantor::game_checkout {

using namespace json;

// The "kind" text picks the variant alternative: {"kind":"confirm","promptId":"p1","version":3}
// becomes a Confirm with version 3. Confirm alone carries a version, as it agrees to particular
// terms.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Confirm>(
             "confirm", {field<&Confirm::prompt_id>("promptId"), field<&Confirm::version>("version")}, kRefuse),
         struct_variant<Action, Cancel>("cancel", {field<&Cancel::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Check>("check", {field<&Check::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Dismiss>("dismiss", {field<&Dismiss::prompt_id>("promptId")}, kRefuse)});
    return spec;
}

// Every enumerator of Problem has a row here, so a new one needs its own row to have a text on the
// wire.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::storage_unavailable, "storage_unavailable"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::expired, "expired"},
                                                                {Problem::changed, "changed"},
                                                                {Problem::rate_limited, "rate_limited"},
                                                                {Problem::busy, "busy"}}));
    return spec;
}

// lineSparks is carried as stored, not worked out from quantity and unitSparks here.
const RecordSpec& json_record(Tag<Line>) {
    static const RecordSpec spec =
        record<Line>("Line", UnknownKeys::skip,
                     {field<&Line::name>("name"), field<&Line::quantity>("quantity"),
                      field<&Line::unit_sparks>("unitSparks"), field<&Line::line_sparks>("lineSparks")});
    return spec;
}

// Nested values use their own specs: lines the one for Line, problem the names of Problem. Unknown
// keys are skipped on reading, so an added key does not make a prompt unreadable.
const RecordSpec& json_record(Tag<Prompt>) {
    static const RecordSpec spec = record<Prompt>(
        "Prompt", UnknownKeys::skip,
        {field<&Prompt::id>("id"), field<&Prompt::player_id>("playerId"), field<&Prompt::game_id>("gameId"),
         field<&Prompt::game_name>("gameName"), field<&Prompt::game_pid>("gamePid"),
         field<&Prompt::request_id>("requestId"), field<&Prompt::version>("version"), field<&Prompt::state>("state"),
         field<&Prompt::expires_at>("expiresAt"), field<&Prompt::lines>("lines"),
         field<&Prompt::total_sparks>("totalSparks"), field<&Prompt::balance>("balance"),
         field<&Prompt::error_code>("errorCode"), field<&Prompt::decided>("decided"),
         field<&Prompt::problem>("problem")});
    return spec;
}

// The prompt is optional, so a snapshot with nothing to show still carries its revision.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip, {field<&Snapshot::revision>("revision"), field<&Snapshot::prompt>("prompt")});
    return spec;
}

}  // namespace vantor::game_checkout

namespace vantor::protocol::command {

using namespace json;

// The command's own keys use underscores while the action inside uses camel case, as in
// {"player_id":"u1","action":{"kind":"cancel","promptId":"p1"}}.
std::vector<FieldSpec> command_fields(Tag<GameCheckout>) {
    return {field<&GameCheckout::player_id>("player_id"), field<&GameCheckout::action>("action")};
}

}  // namespace vantor::protocol::command
