/*
 * Maps the record structs to JSON objects, pairing each member with its camelCase key. Unknown
 * keys are refused, so a field added to a struct must be listed here before a peer may send it.
 */
#include "protocol/command_records.h"

namespace vantor::protocol {

using namespace json;

// An absent member is left out when written, so a context holding only a path has a single key.
const RecordSpec& json_record(Tag<TurnContext>) {
    static const RecordSpec spec = record<TurnContext>(
        "TurnContext", UnknownKeys::refuse,
        {field<&TurnContext::path>("path", Presence::optional, Write::omit_when_absent),
         field<&TurnContext::game_id>("gameId", Presence::optional, Write::omit_when_absent),
         field<&TurnContext::idea_id>("ideaId", Presence::optional, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<TurnRequest>) {
    static const RecordSpec spec = record<TurnRequest>(
        "TurnRequest", UnknownKeys::refuse,
        {field<&TurnRequest::message>("message"), field<&TurnRequest::thread_id>("threadId"),
         field<&TurnRequest::consent_version>("consentVersion"), field<&TurnRequest::context>("context"),
         field<&TurnRequest::key>("key")});
    return spec;
}

// cursor and parent may be missing on reading, but unlike TurnContext's fields they are not marked
// to be omitted on writing.
const RecordSpec& json_record(Tag<CommentsQuery>) {
    static const RecordSpec spec = record<CommentsQuery>(
        "CommentsQuery", UnknownKeys::refuse,
        {field<&CommentsQuery::sort>("sort"), field<&CommentsQuery::cursor>("cursor", Presence::defaulted),
         field<&CommentsQuery::parent>("parent", Presence::defaulted)});
    return spec;
}

}  // namespace vantor::protocol
