/*
 * Ties the C++ types of ideas and the idea board to their JSON form through tables that pair a
 * member pointer with a key. Actions and board replies are told apart by a "kind" key, records are
 * plain key lists, and enums map to fixed strings. Each json_ function builds its table in a
 * function-local static on the first call and hands out a reference to that one object from then
 * on. The command field lists at the end put the ids beside an action and are built anew on each
 * call.
 */
#include "idea/records.h"

namespace vantor::idea {

using namespace json;

// The "kind" text picks the variant, and the other keys belong to that variant alone: "claim" goes
// with gameId, "release" with claimId, and "link" with both. The strings are the wire contract, so
// a C++ member can be renamed freely while a changed string breaks the other side. A variant added
// to Action needs its own entry here.
const TaggedSpec& json_tagged(Tag<Action>) {
    // Initialisation of a local static is thread-safe and runs once, at first use, so it does not
    // depend on the order in which other files' globals are set up. Building a table must never
    // lead back into the same function, which is undefined behaviour.
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Like>("like", {field<&Like::liked>("liked")}, kRefuse),
         struct_variant<Action, Comment>("comment", {field<&Comment::body>("body"), field<&Comment::key>("key")},
                                         kRefuse),
         struct_variant<Action, DeleteComment>("delete_comment", {field<&DeleteComment::comment_id>("commentId")},
                                               kRefuse),
         struct_variant<Action, Claim>("claim", {field<&Claim::game_id>("gameId")}, kRefuse),
         struct_variant<Action, Release>("release", {field<&Release::claim_id>("claimId")}, kRefuse),
         struct_variant<Action, Link>("link", {field<&Link::claim_id>("claimId"), field<&Link::game_id>("gameId")},
                                      kRefuse),
         struct_variant<Action, Edit>("edit",
                                      {field<&Edit::title>("title"), field<&Edit::body>("body"),
                                       field<&Edit::expected_revision>("expectedRevision"), field<&Edit::key>("key")},
                                      kRefuse),
         struct_variant<Action, Delete>("delete", {field<&Delete::key>("key")}, kRefuse)});
    return spec;
}

// Unlike the action variants, which pass kRefuse, this record passes UnknownKeys::skip, so a key
// added by the sender does not make it unreadable.
const RecordSpec& json_record(Tag<Viewer>) {
    static const RecordSpec spec =
        record<Viewer>("Viewer", UnknownKeys::skip,
                       {field<&Viewer::own_claim_id>("ownClaimId"), field<&Viewer::can_claim>("canClaim"),
                        field<&Viewer::can_edit>("canEdit"), field<&Viewer::can_delete>("canDelete"),
                        field<&Viewer::revision>("revision")});
    return spec;
}

const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip,
        {field<&Snapshot::player_id>("playerId"), field<&Snapshot::idea_id>("ideaId"), field<&Snapshot::liked>("liked"),
         field<&Snapshot::likes>("likes"), field<&Snapshot::viewer>("viewer")});
    return spec;
}

// Each enumerator is paired with its text by hand, so reordering the enum changes nothing on the
// wire. A new Problem needs a line here as well.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({
        {Problem::sign_in_required, "sign_in_required"},
        {Problem::unavailable, "unavailable"},
        {Problem::invalid_response, "invalid_response"},
        {Problem::invalid_request, "invalid_request"},
        {Problem::not_found, "not_found"},
        {Problem::forbidden, "forbidden"},
        {Problem::age_restricted, "age_restricted"},
        {Problem::social_restricted, "social_restricted"},
        {Problem::handle_required, "handle_required"},
        {Problem::text_not_allowed, "text_not_allowed"},
        {Problem::conflict, "conflict"},
        {Problem::rate_limited, "rate_limited"},
        {Problem::daily_limit, "daily_limit"},
        {Problem::idea_duplicate, "idea_duplicate"},
        {Problem::image_not_ready, "image_not_ready"},
        {Problem::images_unavailable, "images_unavailable"},
        {Problem::idea_claimed, "idea_claimed"},
        {Problem::already_claimed, "already_claimed"},
        {Problem::claim_limit, "claim_limit"},
        {Problem::reclaim_limit, "reclaim_limit"},
        {Problem::claim_not_active, "claim_not_active"},
        {Problem::game_already_linked, "game_already_linked"},
        {Problem::game_not_eligible, "game_not_eligible"},
    }));
    return spec;
}

}  // namespace vantor::idea

namespace vantor::idea {

using namespace json;

const EnumSpec& json_enum(Tag<BoardList>) {
    static const EnumSpec spec =
        enum_spec(enum_names<BoardList>({{BoardList::likes, "likes"}, {BoardList::claims, "claims"}}));
    return spec;
}

// Post, Image, Mine and Candidates without a qualifier are the request types; the reply namespace
// has its own Image, Mine and Candidates with other fields.
const TaggedSpec& json_tagged(Tag<BoardAction>) {
    using V = BoardAction;
    static const TaggedSpec spec = tagged<V>(
        "BoardAction", "kind",
        {struct_variant<V, Post>("post",
                                 {field<&Post::title>("title"), field<&Post::body>("body"), field<&Post::tags>("tags"),
                                  field<&Post::image_ids>("imageIds"), field<&Post::key>("key")},
                                 kRefuse),
         struct_variant<V, Image>("image", {field<&Image::content_type>("contentType"), field<&Image::data>("data")},
                                  kRefuse),
         struct_variant<V, Mine>("mine", {field<&Mine::list>("list"), field<&Mine::cursor>("cursor")}, kRefuse),
         struct_variant<V, Candidates>("candidates", {field<&Candidates::idea_id>("ideaId")}, kRefuse)});
    return spec;
}

const RecordSpec& json_record(Tag<OwnClaim>) {
    static const RecordSpec spec = record<OwnClaim>(
        "OwnClaim", UnknownKeys::skip, {field<&OwnClaim::state>("state"), field<&OwnClaim::deadline_at>("deadlineAt")});
    return spec;
}

const RecordSpec& json_record(Tag<MineItem>) {
    static const RecordSpec spec = record<MineItem>("MineItem", UnknownKeys::skip,
                                                    {field<&MineItem::idea>("idea"), field<&MineItem::claim>("claim")});
    return spec;
}

// Shares the kinds "image", "mine" and "candidates" with BoardAction, but not their contents: an
// image action carries contentType and data, its reply playerId and imageId. The reply::
// qualifiers keep the two sets apart. No kRefuse is passed here, so these variants take
// struct_variant's default.
const TaggedSpec& reply::json_tagged(Tag<BoardReply>) {
    using V = BoardReply;
    using namespace reply;
    static const TaggedSpec spec = tagged<V>(
        "BoardReply", "kind",
        {struct_variant<V, Posted>("posted",
                                   {field<&Posted::player_id>("playerId"), field<&Posted::idea_id>("ideaId")}),
         struct_variant<V, reply::Image>(
             "image", {field<&reply::Image::player_id>("playerId"), field<&reply::Image::image_id>("imageId")}),
         struct_variant<V, reply::Mine>(
             "mine", {field<&reply::Mine::player_id>("playerId"), field<&reply::Mine::items>("items"),
                      field<&reply::Mine::next_cursor>("nextCursor")}),
         struct_variant<V, reply::Candidates>("candidates", {field<&reply::Candidates::player_id>("playerId"),
                                                             field<&reply::Candidates::games>("games")})});
    return spec;
}

}  // namespace vantor::idea

namespace vantor::protocol::command {

using namespace json;

// Keys at this level are snake_case while those inside the action are camelCase, as in "player_id"
// and "idea_id" beside an "action" holding kind "claim" and "gameId".
std::vector<FieldSpec> command_fields(Tag<Idea>) {
    return {field<&Idea::player_id>("player_id"), field<&Idea::idea_id>("idea_id"), field<&Idea::action>("action")};
}

// Has no idea_id of its own; a board action that concerns one idea, such as "candidates", carries
// ideaId inside the action.
std::vector<FieldSpec> command_fields(Tag<IdeaBoard>) {
    return {field<&IdeaBoard::player_id>("player_id"), field<&IdeaBoard::action>("action")};
}

}  // namespace vantor::protocol::command
