/*
 * Maps the passport structs and problem codes to the names they carry in JSON. Each record
 * function pairs member pointers with key strings in a static table built on its first call, and
 * later calls return a reference to that same table. The `Tag` argument only selects the overload
 * by type. `command_fields` differs: it returns a new vector each time.
 */
#include "passport/records.h"

namespace vantor::passport {

using namespace json;

const RecordSpec& json_record(Tag<Artwork>) {
    static const RecordSpec spec =
        record<Artwork>("Artwork", UnknownKeys::skip, {field<&Artwork::url>("url"), field<&Artwork::digest>("digest")});
    return spec;
}

const RecordSpec& json_record(Tag<Item>) {
    // The keys are camelCase although the members are snake_case, so renaming a member leaves the
    // JSON unchanged, while editing a string changes the format.
    static const RecordSpec spec =
        record<Item>("Item", UnknownKeys::skip,
                     {field<&Item::owned_item_id>("ownedItemId"), field<&Item::definition_id>("definitionId"),
                      field<&Item::name>("name"), field<&Item::obtained_at>("obtainedAt"),
                      field<&Item::artwork>("artwork"), field<&Item::removed>("removed")});
    return spec;
}

const RecordSpec& json_record(Tag<Page>) {
    static const RecordSpec spec = record<Page>(
        "Page", UnknownKeys::skip,
        {field<&Page::player_id>("playerId"), field<&Page::items>("items"), field<&Page::next_cursor>("nextCursor")});
    return spec;
}

const EnumSpec& json_enum(Tag<Problem>) {
    // The codes are paired by hand, so a new `Problem` value needs its own row here.
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::forbidden, "forbidden"}}));
    return spec;
}

}  // namespace vantor::passport

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Passport>) {
    // Unlike the records above, the command's keys are snake_case.
    return {field<&Passport::player_id>("player_id"), field<&Passport::cursor>("cursor")};
}

}  // namespace vantor::protocol::command
