/*
 * Holds the tables that map the store's actions and events to JSON, and builds the form of an
 * event that goes to the platform. Each `json_tagged` ties a "kind" name to one alternative of its
 * `Action` and lists that alternative's keys, in the order of the variant. The tables are local
 * statics: each is built on the first call, once even with several threads, and the returned
 * reference stays valid until the program's statics are destroyed. `platform_event` does not use
 * the `Event` table, so the two must be changed together.
 */
#include "protocol/store_actions.h"

namespace vantor::protocol {

using namespace json;

namespace {
// With this policy a key outside the list makes the input unreadable, so a new field has to be
// known to the reader before a client sends it.
constexpr auto kRefuse = UnknownKeys::refuse;
}  // namespace

// After the qualified function name, `Action`, `Read` and the rest are looked up in
// `item_purchase` first, which is why each function here can use the same short names for
// different types.
const TaggedSpec& item_purchase::json_tagged(Tag<Action>) {
    // `version` is text in `ReviewBundle` but a number in `Accept`. Only the `expectedSparks` of
    // `Review` may be missing, and it then reads as none, which is not 0.
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Review>("review",
                                        {field<&Review::game_id>("gameId"), field<&Review::offer_id>("offerId"),
                                         field<&Review::expected_sparks>("expectedSparks", Presence::defaulted)},
                                        kRefuse),
         struct_variant<Action, ReviewBundle>(
             "review_bundle",
             {field<&ReviewBundle::game_id>("gameId"), field<&ReviewBundle::key>("key"),
              field<&ReviewBundle::version>("version"), field<&ReviewBundle::expected_sparks>("expectedSparks")},
             kRefuse),
         struct_variant<Action, Accept>(
             "accept", {field<&Accept::request_id>("requestId"), field<&Accept::version>("version")}, kRefuse),
         struct_variant<Action, Decline>("decline", {field<&Decline::request_id>("requestId")}, kRefuse),
         struct_variant<Action, Finish>("finish", {field<&Finish::request_id>("requestId")}, kRefuse)});
    return spec;
}

// `{"kind":"finish"}` is complete here, while the item purchase action of the same name also lists
// a `requestId`.
const TaggedSpec& sparks::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Buy>("buy", {field<&Buy::pack_id>("packId")}, kRefuse),
         unit_variant<Action, Resume>("resume"), unit_variant<Action, Cancel>("cancel"),
         unit_variant<Action, Finish>("finish")});
    return spec;
}

const TaggedSpec& settings::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Preferences>("preferences"),
         struct_variant<Action, SavePreferences>("save_preferences",
                                                 {field<&SavePreferences::language>("language"),
                                                  field<&SavePreferences::content_region>("contentRegion"),
                                                  field<&SavePreferences::expected_version>("expectedVersion")},
                                                 kRefuse),
         unit_variant<Action, IdeaEmail>("idea_email"),
         struct_variant<Action, SetIdeaEmail>(
             "set_idea_email", {field<&SetIdeaEmail::enabled>("enabled"), field<&SetIdeaEmail::key>("key")},
             kRefuse)});
    return spec;
}

const TaggedSpec& assistant::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Status>("status"),
         struct_variant<Action, Thread>("thread", {field<&Thread::thread_id>("threadId")}, kRefuse),
         struct_variant<Action, ClearHistory>("clear_history", {field<&ClearHistory::key>("key")}, kRefuse)});
    return spec;
}

// `Save` and `Like` carry the wanted state, so one kind serves both directions:
// `{"kind":"like","liked":false}` takes a like back.
const TaggedSpec& game_page::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Save>("save", {field<&Save::saved>("saved")}, kRefuse),
         struct_variant<Action, Like>("like", {field<&Like::liked>("liked")}, kRefuse),
         struct_variant<Action, Comment>("comment", {field<&Comment::body>("body"), field<&Comment::key>("key")},
                                         kRefuse)});
    return spec;
}

// The alias `DiscoveryAction` lives one namespace up, but argument-dependent lookup goes by the
// alternatives `Start` and `Feedback`, so the function has to stay in `discovery` to be found
// through its tag.
const TaggedSpec& discovery::json_tagged(Tag<DiscoveryAction>) {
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

// `cursor` is an optional too, but is not marked `Presence::defaulted` as `expectedSparks` is.
const TaggedSpec& purchases::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Page>("page", {field<&Page::cursor>("cursor")}, kRefuse),
         struct_variant<Action, Refund>("refund", {field<&Refund::command_id>("commandId")}, kRefuse)});
    return spec;
}

const TaggedSpec& referrals::json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Invite>("invite", {field<&Invite::email>("email")}, kRefuse)});
    return spec;
}

// Unlike the actions, which write an absent optional as null, an event leaves its four optional
// keys out altogether, and reading accepts their absence.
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

// Repeats the key names of the table above by hand. The tests ask whether a value is present, not
// whether it is non-zero, so a `position` of 0 is still sent as 0 and an empty `row` as an empty
// text.
Value platform_event(const Event& event) {
    // Uses the enumerator's value as the index into the names, so the enum must count up from 0
    // without gaps, in the order of its table.
    auto name = [](const EnumSpec& spec, auto value) {
        return Value(std::string(spec.names.at(static_cast<std::size_t>(value))));
    };
    Object members;
    members.push_back({"action", name(json_enum(Tag<EventAction>{}), event.action)});
    members.push_back({"gameId", Value(event.game_id)});
    members.push_back({"surface", name(json_enum(Tag<Surface>{}), event.surface)});
    if (event.served_id) members.push_back({"servedId", Value(*event.served_id)});
    if (event.row) members.push_back({"row", Value(*event.row)});
    if (event.list) members.push_back({"list", Value(*event.list)});
    if (event.position) members.push_back({"position", Value::from_u64(*event.position)});
    Value out(std::move(members));
    // The members were added in the record's order, which is not byte order. With `list` and
    // `position` set they go in as action, gameId, surface, list, position and must come out as
    // action, gameId, list, position, surface; this step, after the last member, brings that
    // about.
    make_tree(out);
    return out;
}

}  // namespace vantor::protocol
