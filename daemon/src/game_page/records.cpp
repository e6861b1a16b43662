/*
 * Maps the structs and enums of the game page, the discovery queue and the store events to their
 * JSON names, so that the codec can read and write them. Each json_tagged, json_record and
 * json_enum builds its table once, in a function-local static, and hands out a reference that
 * stays valid until the program ends; the command_fields overloads return a fresh vector on each
 * call. platform_event builds its JSON by hand, but takes the enum names from the same tables.
 * Keys of the commands are snake_case, keys of the values nested in them camelCase.
 */
#include "game_page/records.h"

namespace vantor::game_page {

using namespace json;

// The "kind" member picks the alternative: {"kind":"like","liked":true} becomes Like{true}, and
// {"kind":"read"} becomes Read, which carries no members. The three alternatives with members are
// given kRefuse, so a key outside their lists fails the read instead of being dropped. A new
// member has to be added to its list here as well as to the struct.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {unit_variant<Action, Read>("read"),
                        struct_variant<Action, Save>("save", {field<&Save::saved>("saved")}, kRefuse),
                        struct_variant<Action, Like>("like", {field<&Like::liked>("liked")}, kRefuse),
                        struct_variant<Action, Comment>(
                            "comment", {field<&Comment::body>("body"), field<&Comment::key>("key")}, kRefuse)});
    return spec;
}

// Unknown keys are skipped here, in contrast to Event below, so a snapshot that carries further
// members can still be read.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip,
        {field<&Snapshot::player_id>("playerId"), field<&Snapshot::game_id>("gameId"), field<&Snapshot::saved>("saved"),
         field<&Snapshot::liked>("liked"), field<&Snapshot::likes>("likes")});
    return spec;
}

// "complete" travels beside both lists because, while it is false, a game missing from them may
// still be a saved one.
const RecordSpec& json_record(Tag<SavedGames>) {
    static const RecordSpec spec = record<SavedGames>(
        "SavedGames", UnknownKeys::skip,
        {field<&SavedGames::player_id>("playerId"), field<&SavedGames::game_ids>("gameIds"),
         field<&SavedGames::account_game_ids>("accountGameIds"), field<&SavedGames::complete>("complete")});
    return spec;
}

// Every enumerator of Problem has an entry, spelled as in the code. A new problem needs one too,
// or it has no name to be written under.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::not_found, "not_found"},
                                                                {Problem::not_addable, "not_addable"},
                                                                {Problem::conflict, "conflict"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::rate_limited, "rate_limited"}}));
    return spec;
}

}  // namespace vantor::game_page

namespace vantor::game_page {

using namespace json;

// "skip" exists only here and not in EventAction, so the two tables stay apart although their
// other three names are shared.
const EnumSpec& json_enum(Tag<FeedbackAction>) {
    static const EnumSpec spec =
        enum_spec(enum_names<FeedbackAction>({{FeedbackAction::impression, "impression"},
                                              {FeedbackAction::open, "open"},
                                              {FeedbackAction::skip, "skip"},
                                              {FeedbackAction::not_interested, "not_interested"}}));
    return spec;
}

// A feedback has two levels of choice: "kind" picks the alternative, then "action" inside it goes
// through the FeedbackAction table.
// {"kind":"feedback","queueId":"q1","gameId":"g1","action":"skip"} reads as
// Feedback{"q1","g1",skip}, while "start" takes no members.
const TaggedSpec& json_tagged(Tag<DiscoveryAction>) {
    using V = DiscoveryAction;
    static const TaggedSpec spec = tagged<V>(
        "DiscoveryAction", "kind",
        {unit_variant<V, Start>("start"),
         struct_variant<V, Feedback>("feedback",
                                     {field<&Feedback::queue_id>("queueId"), field<&Feedback::game_id>("gameId"),
                                      field<&Feedback::action>("action")},
                                     kRefuse)});
    return spec;
}

// queueId is an optional string but is listed without Presence or Write arguments, unlike the
// optional members of Event, so the codec's defaults decide how an absent queue is read and
// written.
const RecordSpec& json_record(Tag<Discovery>) {
    static const RecordSpec spec =
        record<Discovery>("Discovery", UnknownKeys::skip,
                          {field<&Discovery::player_id>("playerId"), field<&Discovery::queue_id>("queueId"),
                           field<&Discovery::game_ids>("gameIds")});
    return spec;
}

}  // namespace vantor::game_page

namespace vantor::store_events {

using namespace json;

const EnumSpec& json_enum(Tag<EventAction>) {
    static const EnumSpec spec = enum_spec(enum_names<EventAction>({{EventAction::impression, "impression"},
                                                                    {EventAction::open, "open"},
                                                                    {EventAction::view, "view"},
                                                                    {EventAction::play, "play"},
                                                                    {EventAction::download, "download"},
                                                                    {EventAction::install, "install"},
                                                                    {EventAction::save, "save"},
                                                                    {EventAction::hide, "hide"},
                                                                    {EventAction::not_interested, "not_interested"}}));
    return spec;
}

// platform_event finds these names by the enumerator's number, so a surface added to the enum must
// get its entry here as well.
const EnumSpec& json_enum(Tag<Surface>) {
    static const EnumSpec spec = enum_spec(enum_names<Surface>({{Surface::front_page, "front_page"},
                                                                {Surface::discovery, "discovery"},
                                                                {Surface::browse, "browse"},
                                                                {Surface::search, "search"},
                                                                {Surface::tag, "tag"},
                                                                {Surface::library, "library"},
                                                                {Surface::game_shelf, "game_shelf"},
                                                                {Surface::creator, "creator"},
                                                                {Surface::social, "social"},
                                                                {Surface::direct, "direct"}}));
    return spec;
}

// The first three members identify what happened and are listed with the default presence. The
// other four may be missing from the input and are left out again when written. An unknown key
// refuses the event, so a misspelled "servedID" is an error and not a silently lost lineup.
const RecordSpec& json_record(Tag<Event>) {
    static const RecordSpec spec = record<Event>(
        "Event", kRefuse,
        {field<&Event::action>("action"), field<&Event::game_id>("gameId"), field<&Event::surface>("surface"),
         field<&Event::served_id>("servedId", Presence::defaulted, Write::omit_when_absent),
         field<&Event::row>("row", Presence::defaulted, Write::omit_when_absent),
         field<&Event::list>("list", Presence::defaulted, Write::omit_when_absent),
         field<&Event::position>("position", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

Value platform_event(const Event& event) {
    // Uses the enumerator's number as the index into the table's names: Surface::search is 3 and
    // gives "search". This relies on the enums counting up from 0 without gaps.
    auto name = [](const EnumSpec& spec, auto value) {
        return Value(std::string(spec.names.at(static_cast<std::size_t>(value))));
    };
    Object members;
    members.push_back({"action", name(json_enum(Tag<EventAction>{}), event.action)});
    members.push_back({"gameId", Value(event.game_id)});
    members.push_back({"surface", name(json_enum(Tag<Surface>{}), event.surface)});
    // These tests ask whether the optional holds a value, not what the value is: position 0 or an
    // empty row is still written, and only an absent one is left out.
    if (event.served_id) members.push_back({"servedId", Value(*event.served_id)});
    if (event.row) members.push_back({"row", Value(*event.row)});
    if (event.list) members.push_back({"list", Value(*event.list)});
    if (event.position) members.push_back({"position", Value::from_u64(*event.position)});
    Value out(std::move(members));
    // The members were pushed in the struct's order, where "surface" precedes "list". The byte
    // order of keys that the header promises therefore rests on this call, which has to come after
    // the last member is added.
    make_tree(out);
    return out;
}

}  // namespace vantor::store_events

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Remix>) {
    return {field<&Remix::player_id>("player_id"), field<&Remix::game_id>("game_id")};
}

std::vector<FieldSpec> command_fields(Tag<WebGame>) {
    return {field<&WebGame::player_id>("player_id"), field<&WebGame::game_id>("game_id")};
}

// The action is a nested object read through json_tagged above, so a whole command carries
// {"player_id":"p1","game_id":"g1","action":{"kind":"save","saved":true}}.
std::vector<FieldSpec> command_fields(Tag<GamePage>) {
    return {field<&GamePage::player_id>("player_id"), field<&GamePage::game_id>("game_id"),
            field<&GamePage::action>("action")};
}

std::vector<FieldSpec> command_fields(Tag<SavedGames>) { return {field<&SavedGames::player_id>("player_id")}; }

// player_id is an optional string here and in StoreEvents, where a command may come without a
// player; the other commands declare it as a plain string.
std::vector<FieldSpec> command_fields(Tag<FrontPage>) { return {field<&FrontPage::player_id>("player_id")}; }

// Each element of "events" is read through the Event record, including its refusal of unknown
// keys.
std::vector<FieldSpec> command_fields(Tag<StoreEvents>) {
    return {field<&StoreEvents::player_id>("player_id"), field<&StoreEvents::events>("events")};
}

std::vector<FieldSpec> command_fields(Tag<Discovery>) {
    return {field<&Discovery::player_id>("player_id"), field<&Discovery::action>("action")};
}

}  // namespace vantor::protocol::command
