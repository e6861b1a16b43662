/*
 * Ties the settings command, its replies and its problem codes to their JSON names. Each table is
 * a function-local static, built on first use and then handed out by reference. The strings are
 * what the other side of the protocol reads, so a C++ member can be renamed freely but its string
 * cannot.
 */
#include "settings/records.h"

namespace vantor::settings {

using namespace json;

// Kinds are snake_case and fields camelCase: a SavePreferences has kind "save_preferences" and
// carries "language", "contentRegion" and "expectedVersion".
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Preferences>("preferences"),
         struct_variant<Action, SavePreferences>(
             "save_preferences",
             {field<&SavePreferences::language>("language"), field<&SavePreferences::content_region>("contentRegion"),
              field<&SavePreferences::expected_version>("expectedVersion")},
             kRefuse),
         unit_variant<Action, IdeaEmail>("idea_email"),
         struct_variant<Action, SetIdeaEmail>(
             "set_idea_email", {field<&SetIdeaEmail::enabled>("enabled"), field<&SetIdeaEmail::key>("key")}, kRefuse)});
    return spec;
}

namespace reply {

// Reply is only an alias of std::variant, so argument-dependent lookup reaches this overload
// through the alternatives, which live in reply. Moved out to settings, it would not be found that
// way.
const TaggedSpec& json_tagged(Tag<Reply>) {
    static const TaggedSpec spec = tagged<Reply>(
        "Reply", "kind",
        {struct_variant<Reply, Preferences>(
             "preferences",
             {field<&Preferences::player_id>("playerId"), field<&Preferences::language>("language"),
              field<&Preferences::content_region>("contentRegion"), field<&Preferences::version>("version")}),
         struct_variant<Reply, IdeaEmail>(
             "idea_email", {field<&IdeaEmail::player_id>("playerId"), field<&IdeaEmail::enabled>("enabled")})});
    return spec;
}

}  // namespace reply

// A new Problem needs a row here as well as its enumerator.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::version_conflict, "version_conflict"},
                                                                {Problem::forbidden, "forbidden"},
                                                                {Problem::rate_limited, "rate_limited"}}));
    return spec;
}

}  // namespace vantor::settings

namespace vantor::protocol::command {

using namespace json;

// The command's own fields are snake_case, unlike the "playerId" of the replies.
std::vector<FieldSpec> command_fields(Tag<Settings>) {
    return {field<&Settings::player_id>("player_id"), field<&Settings::action>("action")};
}

}  // namespace vantor::protocol::command
