/*
 * Describes how the onboarding types look in JSON: the command with its tagged action on the way
 * in, the platform's profile, and the snapshot and problem codes on the way out. Each description
 * is a function-local static, built on the first call and shared by reference afterwards; the
 * command's field list is the exception and is built anew on each call. Member names and JSON keys
 * meet only here, so renaming a key changes the wire format.
 */
#include "onboarding/records.h"

namespace vantor::onboarding {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    // The "kind" value picks the alternative and the other keys fill it:
    // {"kind":"update_profile","displayName":"Nova","expectedVersion":7} becomes an UpdateProfile
    // with "Nova" and 7. The variants with fields refuse unknown keys, so a handle sent along with
    // an update fails.
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, SaveBirthday>("save_birthday", {field<&SaveBirthday::birthday>("birthday")}, kRefuse),
         struct_variant<Action, SetupProfile>(
             "setup_profile",
             {field<&SetupProfile::handle>("handle"), field<&SetupProfile::display_name>("displayName"),
              field<&SetupProfile::expected_version>("expectedVersion")},
             kRefuse),
         struct_variant<Action, UpdateProfile>("update_profile",
                                               {field<&UpdateProfile::display_name>("displayName"),
                                                field<&UpdateProfile::expected_version>("expectedVersion")},
                                               kRefuse)});
    return spec;
}

const RecordSpec& json_record(Tag<Profile>) {
    // Unknown keys are skipped because this record is read from the platform's answer, which may
    // carry more than is used here. The same keys appear again inside the snapshot.
    static const RecordSpec spec = record<Profile>(
        "Profile", UnknownKeys::skip,
        {field<&Profile::handle>("handle"), field<&Profile::display_name>("displayName"),
         field<&Profile::version>("version"), field<&Profile::needs_profile_setup>("needsProfileSetup")});
    return spec;
}

const EnumSpec& json_enum(Tag<AgeBand>) {
    // The age answer is matched against these three words by hand in read_age_band, so a new band
    // has to be added in both places.
    static const EnumSpec spec =
        enum_spec(enum_names<AgeBand>({{AgeBand::child, "child"}, {AgeBand::teen, "teen"}, {AgeBand::adult, "adult"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", UnknownKeys::skip,
                         {field<&Snapshot::user_id>("userId"), field<&Snapshot::profile>("profile"),
                          field<&Snapshot::age_band>("ageBand")});
    return spec;
}

const EnumSpec& json_enum(Tag<Problem>) {
    // Clients see these names in a rejection. A new problem needs its row here as well as its
    // enumerator.
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                       {Problem::unavailable, "unavailable"},
                                       {Problem::invalid_response, "invalid_response"},
                                       {Problem::invalid_request, "invalid_request"},
                                       {Problem::handle_taken, "handle_taken"},
                                       {Problem::handle_locked, "handle_locked"},
                                       {Problem::version_conflict, "version_conflict"},
                                       {Problem::age_declaration_locked, "age_declaration_locked"},
                                       {Problem::forbidden, "forbidden"},
                                       {Problem::busy, "busy"}}));
    return spec;
}

}  // namespace vantor::onboarding

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Onboarding>) {
    // The command's own keys are in snake case, while those inside the action are in camel case.
    return {field<&Onboarding::player_id>("player_id"), field<&Onboarding::action>("action")};
}

}  // namespace vantor::protocol::command
