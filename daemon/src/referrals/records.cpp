/*
 * Ties the referral types to their JSON form. Each json_ function builds its spec once, in a local
 * static, and returns a reference to it; the Tag argument selects the overload. The strings are
 * what peers see, so renaming one changes the protocol even though the C++ still compiles.
 */
#include "referrals/records.h"

namespace vantor::referrals {

using namespace json;

// The "kind" key selects the alternative: {"kind": "read"} gives Read, while "invite" also carries
// an email. Invite is built with kRefuse, unlike the records below, which skip unknown keys.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {unit_variant<Action, Read>("read"),
                        struct_variant<Action, Invite>("invite", {field<&Invite::email>("email")}, kRefuse)});
    return spec;
}

const EnumSpec& json_enum(Tag<StampState>) {
    static const EnumSpec spec = enum_spec(enum_names<StampState>(
        {{StampState::locked, "locked"}, {StampState::pending, "pending"}, {StampState::earned, "earned"}}));
    return spec;
}

// Used inside both Snapshot and Progress, so a changed key affects the platform's answer and the
// desktop's response alike.
const RecordSpec& json_record(Tag<Stamp>) {
    static const RecordSpec spec =
        record<Stamp>("Stamp", UnknownKeys::skip, {field<&Stamp::state>("state"), field<&Stamp::item_id>("itemId")});
    return spec;
}

// Not used to read the platform's invitation answer: send_referrals takes the email out by hand
// and derives already_invited from the HTTP status.
const RecordSpec& json_record(Tag<Invitation>) {
    static const RecordSpec spec =
        record<Invitation>("Invitation", UnknownKeys::skip,
                           {field<&Invitation::email>("email"), field<&Invitation::already_invited>("alreadyInvited")});
    return spec;
}

// A progress field added here also needs its place in Progress and a copy in send_referrals.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip,
        {field<&Snapshot::player_id>("playerId"), field<&Snapshot::handle>("handle"),
         field<&Snapshot::invite_url>("inviteUrl"), field<&Snapshot::referred_count>("referredCount"),
         field<&Snapshot::goal>("goal"), field<&Snapshot::invitations_remaining_today>("invitationsRemainingToday"),
         field<&Snapshot::referrer_handle>("referrerHandle"), field<&Snapshot::stamp>("stamp"),
         field<&Snapshot::invitation>("invitation")});
    return spec;
}

// A new Problem needs its row here; problem_from_status compares the platform's codes with its own
// literals.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                       {Problem::unavailable, "unavailable"},
                                       {Problem::invalid_response, "invalid_response"},
                                       {Problem::invalid_request, "invalid_request"},
                                       {Problem::invalid_email, "invalid_email"},
                                       {Problem::social_age_restricted, "social_age_restricted"},
                                       {Problem::profile_setup_required, "profile_setup_required"},
                                       {Problem::invitation_limit, "invitation_limit"},
                                       {Problem::rate_limited, "rate_limited"},
                                       {Problem::forbidden, "forbidden"}}));
    return spec;
}

}  // namespace vantor::referrals

namespace vantor::protocol::command {

using namespace json;

// Command keys are in snake_case, unlike the camelCase of the records above.
std::vector<FieldSpec> command_fields(Tag<Referrals>) {
    return {field<&Referrals::player_id>("player_id"), field<&Referrals::action>("action")};
}

}  // namespace vantor::protocol::command
