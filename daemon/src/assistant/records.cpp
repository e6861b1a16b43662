#include "assistant/records.h"

namespace vantor::assistant {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Status>("status"),
         struct_variant<Action, Thread>("thread", {field<&Thread::thread_id>("threadId")}, kRefuse),
         struct_variant<Action, ClearHistory>("clear_history", {field<&ClearHistory::key>("key")}, kRefuse)});
    return spec;
}

const RecordSpec& json_record(Tag<TurnContext>) {
    static const RecordSpec spec =
        record<TurnContext>("TurnContext", UnknownKeys::refuse,
                            {field<&TurnContext::path>("path", Presence::optional, Write::omit_when_absent),
                             field<&TurnContext::game_id>("gameId", Presence::optional, Write::omit_when_absent),
                             field<&TurnContext::idea_id>("ideaId", Presence::optional, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<TurnRequest>) {
    static const RecordSpec spec =
        record<TurnRequest>("TurnRequest", UnknownKeys::refuse,
                            {field<&TurnRequest::message>("message"), field<&TurnRequest::thread_id>("threadId"),
                             field<&TurnRequest::consent_version>("consentVersion"),
                             field<&TurnRequest::context>("context"), field<&TurnRequest::key>("key")});
    return spec;
}

}  // namespace vantor::assistant

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Assistant>) {
    return {field<&Assistant::player_id>("player_id"), field<&Assistant::action>("action")};
}

std::vector<FieldSpec> command_fields(Tag<AssistantTurn>) {
    return {field<&AssistantTurn::player_id>("player_id"), field<&AssistantTurn::turn>("turn")};
}

}  // namespace vantor::protocol::command
