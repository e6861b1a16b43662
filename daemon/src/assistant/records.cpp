/*
 * Maps the assistant's types to their JSON form: the key of each field, the tag of each variant
 * and the text of each enumerator. Each spec is a function-local static, built on first use and
 * then shared by reference for the rest of the run. Larger records rest on smaller ones, so a Done
 * event is read through Turn, TurnReply and Block. What the desktop asks refuses unknown keys,
 * while the records of threads and turns skip them. The key names are the wire format, so renaming
 * a member leaves it unchanged, but renaming a string does not.
 */
#include "assistant/records.h"

namespace vantor::assistant {

using namespace json;

namespace action {

// Action is an alias of std::variant, so argument-dependent lookup on Tag<Action> reaches
// namespace action, where the alternatives live, and not the enclosing namespace. The other
// variants' specs sit in their own namespaces for the same reason.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Status>("status"),
         struct_variant<Action, Thread>("thread", {field<&Thread::thread_id>("threadId")}, kRefuse),
         struct_variant<Action, ClearHistory>("clear_history", {field<&ClearHistory::key>("key")}, kRefuse)});
    return spec;
}

}  // namespace action

const RecordSpec& json_record(Tag<TurnContext>) {
    // Any of the three may be left off the end of the array form too.
    static const RecordSpec spec =
        record<TurnContext>("TurnContext", UnknownKeys::refuse,
                            {field<&TurnContext::path>("path", Presence::defaulted, Write::omit_when_absent),
                             field<&TurnContext::game_id>("gameId", Presence::defaulted, Write::omit_when_absent),
                             field<&TurnContext::idea_id>("ideaId", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

// Only threadId and context may be missing. A first turn asked from no page is written with
// message, consentVersion, key and "context": {}, and without threadId.
const RecordSpec& json_record(Tag<TurnRequest>) {
    static const RecordSpec spec = record<TurnRequest>(
        "TurnRequest", UnknownKeys::refuse,
        {field<&TurnRequest::message>("message"),
         field<&TurnRequest::thread_id>("threadId", Presence::optional, Write::omit_when_absent),
         field<&TurnRequest::consent_version>("consentVersion"),
         field<&TurnRequest::context>("context", Presence::defaulted), field<&TurnRequest::key>("key")});
    return spec;
}

// Unknown keys are skipped, so a pick that carries more than these two keys still reads.
const RecordSpec& json_record(Tag<GamePick>) {
    static const RecordSpec spec =
        record<GamePick>("GamePick", UnknownKeys::skip, {field<&GamePick::game>("game"), field<&GamePick::why>("why")});
    return spec;
}

const RecordSpec& json_record(Tag<ItemPick>) {
    static const RecordSpec spec =
        record<ItemPick>("ItemPick", UnknownKeys::skip, {field<&ItemPick::item>("item"), field<&ItemPick::why>("why")});
    return spec;
}

namespace block {

// Games and Items both keep their list under "items", so only "kind" tells them apart:
// {"kind":"games","items":[]} is a Games block, {"kind":"items","items":[]} an Items block.
const TaggedSpec& json_tagged(Tag<Block>) {
    static const TaggedSpec spec =
        tagged<Block>("Block", "kind",
                      {struct_variant<Block, Games>("games", {field<&Games::items>("items")}),
                       struct_variant<Block, Items>("items", {field<&Items::items>("items")}),
                       struct_variant<Block, Create>("create", {field<&Create::prompt>("prompt")})});
    return spec;
}

}  // namespace block

// The text of each outcome is spelled out here, so a new enumerator needs its own entry.
const EnumSpec& json_enum(Tag<TurnOutcome>) {
    static const EnumSpec spec =
        enum_spec(enum_names<TurnOutcome>({{TurnOutcome::answered, "answered"}, {TurnOutcome::refused, "refused"}}));
    return spec;
}

// The actions are held as JSON trees, so their content is not checked here; the blocks are read by
// their "kind".
const RecordSpec& json_record(Tag<TurnReply>) {
    static const RecordSpec spec =
        record<TurnReply>("TurnReply", UnknownKeys::skip,
                          {field<&TurnReply::text>("text"), field<&TurnReply::outcome>("outcome"),
                           field<&TurnReply::blocks>("blocks"), field<&TurnReply::actions>("actions")});
    return spec;
}

// A turn names its own thread, so a Done event, which holds nothing but a turn, still tells which
// thread it belongs to.
const RecordSpec& json_record(Tag<Turn>) {
    static const RecordSpec spec = record<Turn>(
        "Turn", UnknownKeys::skip,
        {field<&Turn::thread_id>("threadId"), field<&Turn::turn_id>("turnId"), field<&Turn::message>("message"),
         field<&Turn::created_at>("createdAt"), field<&Turn::reply>("reply")});
    return spec;
}

// This is the assistant's own Thread, the one with the turns; action::Thread and reply::Thread are
// other types that share the name.
const RecordSpec& json_record(Tag<Thread>) {
    static const RecordSpec spec = record<Thread>(
        "Thread", UnknownKeys::skip, {field<&Thread::thread_id>("threadId"), field<&Thread::turns>("turns")});
    return spec;
}

namespace reply {

// Inside this namespace Thread means reply::Thread, which wraps the assistant's one, so the turns
// lie one level deeper: {"kind":"thread","playerId":"p","thread":{"threadId":"t","turns":[]}}.
const TaggedSpec& json_tagged(Tag<Reply>) {
    static const TaggedSpec spec = tagged<Reply>(
        "Reply", "kind",
        {struct_variant<Reply, Status>(
             "status", {field<&Status::player_id>("playerId"), field<&Status::available>("available"),
                        field<&Status::unavailable_reason>("unavailableReason"),
                        field<&Status::consent_version>("consentVersion"), field<&Status::consented>("consented")}),
         struct_variant<Reply, Thread>("thread",
                                       {field<&Thread::player_id>("playerId"), field<&Thread::thread>("thread")}),
         struct_variant<Reply, Cleared>("cleared", {field<&Cleared::player_id>("playerId")})});
    return spec;
}

}  // namespace reply

// These names reach the desktop in a rejection. "unavailable" is what assistant.cpp gives when a
// request cannot be sent or a stream breaks off; "assistant_unavailable" is a separate problem,
// and the two must stay distinct.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                       {Problem::unavailable, "unavailable"},
                                       {Problem::invalid_request, "invalid_request"},
                                       {Problem::invalid_response, "invalid_response"},
                                       {Problem::consent_required, "consent_required"},
                                       {Problem::age_restricted, "age_restricted"},
                                       {Problem::social_restricted, "social_restricted"},
                                       {Problem::not_found, "not_found"},
                                       {Problem::rate_limited, "rate_limited"},
                                       {Problem::assistant_unavailable, "assistant_unavailable"},
                                       {Problem::daily_cap, "daily_cap"},
                                       {Problem::environment_budget, "environment_budget"}}));
    return spec;
}

// "error" here is the state of one tool, unlike the event of the same name, which ends the turn.
const EnumSpec& json_enum(Tag<ToolStatus>) {
    static const EnumSpec spec = enum_spec(enum_names<ToolStatus>(
        {{ToolStatus::running, "running"}, {ToolStatus::done, "done"}, {ToolStatus::error, "error"}}));
    return spec;
}

namespace event {

// Tagged by "type", unlike the actions, blocks and replies, which use "kind". Action and Error
// mean the event structs here: {"type":"text","text":"Hi"} becomes Text with "Hi". An action's
// index is an 8-bit number, so it ranges from 0 to 255.
const TaggedSpec& json_tagged(Tag<TurnEvent>) {
    static const TaggedSpec spec = tagged<TurnEvent>(
        "TurnEvent", "type",
        {struct_variant<TurnEvent, Start>("start", {field<&Start::thread_id>("threadId"),
                                                    field<&Start::turn_id>("turnId"), field<&Start::replay>("replay")}),
         struct_variant<TurnEvent, Text>("text", {field<&Text::text>("text")}),
         struct_variant<TurnEvent, Tool>("tool", {field<&Tool::id>("id"), field<&Tool::name>("name"),
                                                  field<&Tool::status>("status"), field<&Tool::label>("label")}),
         struct_variant<TurnEvent, Blocks>("blocks", {field<&Blocks::blocks>("blocks")}),
         // null is a value here: the key must be there, whatever it holds.
         struct_variant<TurnEvent, Action>("action",
                                           {field<&Action::index>("index"), field<&Action::action>("action")}),
         struct_variant<TurnEvent, Done>("done", {field<&Done::turn>("turn")}),
         struct_variant<TurnEvent, Error>("error", {field<&Error::code>("code"), field<&Error::reason>("reason")})});
    return spec;
}

}  // namespace event

}  // namespace vantor::assistant

namespace vantor::protocol::command {

using namespace json;

// Command keys are written player_id, while the replies write the same id as playerId; the two
// spellings are not interchangeable.
std::vector<FieldSpec> command_fields(Tag<Assistant>) {
    return {field<&Assistant::player_id>("player_id"), field<&Assistant::action>("action")};
}

// The turn is a nested TurnRequest under "turn", so its strict key rules hold inside this command
// as well.
std::vector<FieldSpec> command_fields(Tag<AssistantTurn>) {
    return {field<&AssistantTurn::player_id>("player_id"), field<&AssistantTurn::turn>("turn")};
}

}  // namespace vantor::protocol::command
