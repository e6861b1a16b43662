/*
 * Describes the JSON form of each feature's actions, with one table per std::variant. A table
 * names the tag member, "kind", then pairs each kind's name with an alternative of the variant and
 * lists that kind's keys beside the struct members they fill. Each table is a function-local
 * static: the first call builds it, concurrent first calls wait for it, and the reference returned
 * stays valid afterwards. The entries follow the order of the alternatives in their variant; keep
 * them in step, since a table's names can be read by variant index, as response_state does for
 * responses.
 */
#include "protocol/feature_actions.h"

namespace vantor::protocol {

using namespace json;

namespace {
// Passed to every struct_variant below, so that a misspelt or surplus key is refused instead of
// being dropped unnoticed.
constexpr auto kRefuse = UnknownKeys::refuse;
}  // namespace

// The empty field lists still matter: {"kind":"play","game":"x"} is refused, as play lists no
// "game". The one kind with a key to read is install_prerequisite.
const TaggedSpec& mods::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Status>("status", {}, kRefuse), struct_variant<Action, Check>("check", {}, kRefuse),
         struct_variant<Action, Install>("install", {}, kRefuse), struct_variant<Action, Play>("play", {}, kRefuse),
         struct_variant<Action, Remove>("remove", {}, kRefuse),
         struct_variant<Action, InstallPrerequisite>("install_prerequisite",
                                                     {field<&InstallPrerequisite::game>("game")}, kRefuse)});
    return spec;
}

// Kind names are snake_case while keys are camelCase:
// {"kind":"update_profile","displayName":"Ann","expectedVersion":3} stands for
// UpdateProfile{"Ann", 3}. The handle is a key of setup_profile alone, so an update_profile that
// carries one is refused.
const TaggedSpec& onboarding::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, SaveBirthday>("save_birthday", {field<&SaveBirthday::birthday>("birthday")}, kRefuse),
         struct_variant<Action, SetupProfile>("setup_profile",
                                              {field<&SetupProfile::handle>("handle"),
                                               field<&SetupProfile::display_name>("displayName"),
                                               field<&SetupProfile::expected_version>("expectedVersion")},
                                              kRefuse),
         struct_variant<Action, UpdateProfile>("update_profile",
                                               {field<&UpdateProfile::display_name>("displayName"),
                                                field<&UpdateProfile::expected_version>("expectedVersion")},
                                               kRefuse)});
    return spec;
}

// None of the three kinds has a field, so the action itself does not say which game is meant.
const TaggedSpec& game_purchase::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"), unit_variant<Action, Buy>("buy"), unit_variant<Action, Resume>("resume")});
    return spec;
}

// Being a member of ideas, this function finds List and One unqualified, although IdeasQuery is
// declared one namespace further out.
const TaggedSpec& ideas::json_tagged(Tag<IdeasQuery>) {
    using V = IdeasQuery;
    static const TaggedSpec spec = tagged<V>(
        "IdeasQuery", "kind",
        {struct_variant<V, List>(
             "list", {field<&List::sort>("sort"), field<&List::status>("status"), field<&List::cursor>("cursor")},
             kRefuse),
         struct_variant<V, One>("one", {field<&One::id>("id")}, kRefuse)});
    return spec;
}

// Both comment and edit have a "body" and a "key", but the body is optional in edit alone. A link
// needs both ids, as in {"kind":"link","claimId":"c1","gameId":"g1"}, where a claim may go without
// a game.
const TaggedSpec& idea::json_tagged(Tag<Action>) {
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

// A post names its pictures by id in "imageIds"; the picture bytes travel in an action of their
// own, image.
const TaggedSpec& board::json_tagged(Tag<BoardAction>) {
    using V = BoardAction;
    static const TaggedSpec spec = tagged<V>(
        "BoardAction", "kind",
        {struct_variant<V, Post>("post",
                                 {field<&Post::title>("title"), field<&Post::body>("body"), field<&Post::tags>("tags"),
                                  field<&Post::image_ids>("imageIds"), field<&Post::key>("key")},
                                 kRefuse),
         struct_variant<V, Image>(
             "image", {field<&Image::content_type>("contentType"), field<&Image::data>("data")}, kRefuse),
         struct_variant<V, Mine>("mine", {field<&Mine::list>("list"), field<&Mine::cursor>("cursor")}, kRefuse),
         struct_variant<V, Candidates>("candidates", {field<&Candidates::idea_id>("ideaId")}, kRefuse)});
    return spec;
}

// Only confirm has a "version". A cancel that carries one is refused like any other unknown key.
const TaggedSpec& game_checkout::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Confirm>(
             "confirm", {field<&Confirm::prompt_id>("promptId"), field<&Confirm::version>("version")}, kRefuse),
         struct_variant<Action, Cancel>("cancel", {field<&Cancel::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Check>("check", {field<&Check::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Dismiss>("dismiss", {field<&Dismiss::prompt_id>("promptId")}, kRefuse)});
    return spec;
}

}  // namespace vantor::protocol
