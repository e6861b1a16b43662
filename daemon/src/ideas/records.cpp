/*
 * Defines how the idea enums, records, queries and replies map to JSON. Each spec is a
 * function-local static, built once on the first call, in a thread-safe way, and returned by
 * reference, so the reference stays valid between calls. The unnamed Tag argument carries no data
 * and only selects the overload for a type.
 */
#include "ideas/records.h"

namespace vantor::ideas {

using namespace json;

const EnumSpec& json_enum(Tag<IdeaStatus>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaStatus>(
        {{IdeaStatus::open, "open"}, {IdeaStatus::being_made, "being_made"}, {IdeaStatus::made, "made"}}));
    return spec;
}

// The enumerator is `new_` because `new` is a C++ keyword; its JSON text is plain "new".
const EnumSpec& json_enum(Tag<IdeaSort>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaSort>({{IdeaSort::top, "top"}, {IdeaSort::new_, "new"}}));
    return spec;
}

// The value of "kind" selects the alternative: "list" for `List`, "one" for `One`. Both are built
// with `kRefuse`, unlike the records below, which skip keys they do not know.
const TaggedSpec& json_tagged(Tag<IdeasQuery>) {
    using V = IdeasQuery;
    static const TaggedSpec spec = tagged<V>(
        "IdeasQuery", "kind",
        {struct_variant<V, List>(
             "list", {field<&List::sort>("sort"), field<&List::status>("status"), field<&List::cursor>("cursor")},
             kRefuse),
         struct_variant<V, One>("one", {field<&One::id>("id")}, kRefuse)});
    return spec;
}

// The strings are the JSON names and are independent of the member names, as in `like_count` and
// "likeCount". Renaming a member is a local change; altering a string changes the format.
const RecordSpec& json_record(Tag<Idea>) {
    static const RecordSpec spec =
        record<Idea>("Idea", UnknownKeys::skip,
                     {field<&Idea::id>("id"), field<&Idea::title>("title"), field<&Idea::body>("body"),
                      field<&Idea::tags>("tags"), field<&Idea::like_count>("likeCount"), field<&Idea::author>("author"),
                      field<&Idea::created_at>("createdAt"), field<&Idea::status>("status"),
                      field<&Idea::active_claim_count>("activeClaimCount"), field<&Idea::made_count>("madeCount"),
                      field<&Idea::comment_count>("commentCount"), field<&Idea::images>("images")});
    return spec;
}

const RecordSpec& json_record(Tag<IdeaClaim>) {
    static const RecordSpec spec = record<IdeaClaim>(
        "IdeaClaim", UnknownKeys::skip,
        {field<&IdeaClaim::id>("id"), field<&IdeaClaim::state>("state"), field<&IdeaClaim::claimed_at>("claimedAt"),
         field<&IdeaClaim::deadline_at>("deadlineAt"), field<&IdeaClaim::claimant>("claimant")});
    return spec;
}

const RecordSpec& json_record(Tag<IdeaComment>) {
    static const RecordSpec spec =
        record<IdeaComment>("IdeaComment", UnknownKeys::skip,
                            {field<&IdeaComment::id>("id"), field<&IdeaComment::author>("author"),
                             field<&IdeaComment::author_id>("authorId"), field<&IdeaComment::body>("body"),
                             field<&IdeaComment::created_at>("createdAt")});
    return spec;
}

// The qualified name defines the overload that belongs to namespace `reply`, beside the types it
// describes. Of the fields here only "claims" is marked `Presence::defaulted`.
const TaggedSpec& reply::json_tagged(Tag<IdeasReply>) {
    using V = IdeasReply;
    static const TaggedSpec spec = tagged<V>(
        "IdeasReply", "kind",
        {struct_variant<V, reply::Page>(
             "page", {field<&reply::Page::items>("items"), field<&reply::Page::next_cursor>("nextCursor")}),
         struct_variant<V, reply::One>(
             "one", {field<&reply::One::idea>("idea"), field<&reply::One::comments>("comments"),
                     field<&reply::One::made>("made"), field<&reply::One::claims>("claims", Presence::defaulted)})});
    return spec;
}

}  // namespace vantor::ideas

namespace vantor::protocol::command {

using namespace json;

// The tagged query is nested under its own key, so asking for one idea has the shape {"query":
// {"kind": "one", "id": "..."}}.
std::vector<FieldSpec> command_fields(Tag<Ideas>) { return {field<&Ideas::query>("query")}; }

}  // namespace vantor::protocol::command
