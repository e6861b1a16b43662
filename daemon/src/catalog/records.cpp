#include "catalog/records.h"

namespace vantor::catalog {

using namespace json;

const EnumSpec& json_enum(Tag<Shelf>) {
    static const EnumSpec spec = enum_spec(enum_names<Shelf>({{Shelf::in_development, "in_development"},
                                                              {Shelf::discounted, "discounted"},
                                                              {Shelf::under_ten, "under_ten"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<CommentSort>) {
    static const EnumSpec spec =
        enum_spec(enum_names<CommentSort>({{CommentSort::new_, "new"}, {CommentSort::top, "top"}}));
    return spec;
}

const RecordSpec& json_record(Tag<CommentsQuery>) {
    static const RecordSpec spec = record<CommentsQuery>(
        "CommentsQuery", UnknownKeys::refuse,
        {field<&CommentsQuery::sort>("sort"), field<&CommentsQuery::cursor>("cursor", Presence::defaulted),
         field<&CommentsQuery::parent>("parent", Presence::defaulted)});
    return spec;
}

}  // namespace vantor::catalog

namespace vantor::ideas {

using namespace json;

const EnumSpec& json_enum(Tag<IdeaStatus>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaStatus>(
        {{IdeaStatus::open, "open"}, {IdeaStatus::being_made, "being_made"}, {IdeaStatus::made, "made"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<IdeaSort>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaSort>({{IdeaSort::top, "top"}, {IdeaSort::new_, "new"}}));
    return spec;
}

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

}  // namespace vantor::ideas

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Catalog>) {
    return {field<&Catalog::cursor>("cursor"),
            field<&Catalog::shelf>("shelf", Presence::defaulted, Write::omit_when_absent)};
}

std::vector<FieldSpec> command_fields(Tag<Artwork>) { return {field<&Artwork::path>("path")}; }

std::vector<FieldSpec> command_fields(Tag<GameDetail>) {
    return {field<&GameDetail::game>("game"),
            field<&GameDetail::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

std::vector<FieldSpec> command_fields(Tag<Ideas>) { return {field<&Ideas::query>("query")}; }

std::vector<FieldSpec> command_fields(Tag<GameComments>) {
    return {field<&GameComments::game>("game"), field<&GameComments::query>("query"),
            field<&GameComments::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

std::vector<FieldSpec> command_fields(Tag<GameUpdates>) {
    return {field<&GameUpdates::game>("game"), field<&GameUpdates::cursor>("cursor"),
            field<&GameUpdates::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

std::vector<FieldSpec> command_fields(Tag<StoreItems>) {
    return {field<&StoreItems::cursor>("cursor"),
            field<&StoreItems::game>("game", Presence::defaulted, Write::omit_when_absent),
            field<&StoreItems::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}

std::vector<FieldSpec> command_fields(Tag<PassportArtwork>) {
    return {field<&PassportArtwork::url>("url"), field<&PassportArtwork::digest>("digest")};
}

}  // namespace vantor::protocol::command
