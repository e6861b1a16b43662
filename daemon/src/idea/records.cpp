#include "idea/records.h"

namespace vantor::idea {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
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

}  // namespace vantor::idea

namespace vantor::board {

using namespace json;

const EnumSpec& json_enum(Tag<BoardList>) {
    static const EnumSpec spec =
        enum_spec(enum_names<BoardList>({{BoardList::likes, "likes"}, {BoardList::claims, "claims"}}));
    return spec;
}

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

}  // namespace vantor::board

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Idea>) {
    return {field<&Idea::player_id>("player_id"), field<&Idea::idea_id>("idea_id"), field<&Idea::action>("action")};
}

std::vector<FieldSpec> command_fields(Tag<IdeaBoard>) {
    return {field<&IdeaBoard::player_id>("player_id"), field<&IdeaBoard::action>("action")};
}

}  // namespace vantor::protocol::command
