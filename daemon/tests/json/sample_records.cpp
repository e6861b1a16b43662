/*
 * Binds the sample structs to JSON: for each type, a table of names and rules, tied to the members
 * by pointer where there are fields. The overloads differ in their Tag argument, so the type alone
 * picks the table. Each table is a function-local static, built on the first call and then shared
 * by reference until the program ends.
 */
#include "sample_records.h"

namespace vantor::json::samples {

// Key names are written out by hand, so renaming a member leaves the JSON form alone, while a new
// member needs an entry of its own.
const RecordSpec& json_record(Tag<Space>) {
    static const RecordSpec spec =
        record<Space>("Space", UnknownKeys::refuse,
                      {field<&Space::needed_bytes>("neededBytes"), field<&Space::available_bytes>("availableBytes"),
                       field<&Space::disk>("disk")});
    return spec;
}

const RecordSpec& json_record(Tag<Variant>) {
    static const RecordSpec spec =
        record<Variant>("Variant", UnknownKeys::skip, {field<&Variant::size>("size"), field<&Variant::url>("url")});
    return spec;
}

const RecordSpec& json_record(Tag<Media>) {
    static const RecordSpec spec =
        record<Media>("Media", UnknownKeys::skip,
                      {field<&Media::asset_id>("assetId", Presence::defaulted), field<&Media::kind>("kind"),
                       field<&Media::url>("url"), field<&Media::variants>("variants", Presence::defaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Widths>) {
    static const RecordSpec spec =
        record<Widths>("Widths", UnknownKeys::skip,
                       {field<&Widths::a>("a", Presence::defaulted), field<&Widths::b>("b", Presence::defaulted),
                        field<&Widths::c>("c", Presence::defaulted), field<&Widths::d>("d", Presence::defaulted),
                        field<&Widths::e>("e", Presence::defaulted)});
    return spec;
}

// The list holds names alone, so position ties them to the enumerators: paused is fifth here and
// has the value 4 in InstallStatus. A new status must go into the same place in both.
const EnumSpec& json_enum(Tag<InstallStatus>) {
    static const EnumSpec spec{{"not_installed", "queued", "downloading", "verifying", "paused", "failed", "complete"}};
    return spec;
}

const RecordSpec& json_record(Tag<Profile>) {
    static const RecordSpec spec =
        record<Profile>("Profile", UnknownKeys::skip,
                        {field<&Profile::display_name>("displayName"), field<&Profile::handle>("handle"),
                         field<&Profile::version>("version", Presence::optional, Write::omit_when_absent),
                         field<&Profile::tags>("tags", Presence::defaulted, Write::omit_when_empty),
                         field<&Profile::verified>("verified", Presence::defaulted), field<&Profile::status>("status"),
                         field<&Profile::extra>("extra", Presence::defaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Credentials>) {
    static const RecordSpec spec = record<Credentials>(
        "Credentials", UnknownKeys::refuse,
        {field<&Credentials::email>("email"), field<&Credentials::password>("password"),
         field<&Credentials::issued_at>("issuedAt"),
         field<&Credentials::expires_at>("expiresAt", Presence::optional, Write::omit_when_absent)});
    return spec;
}

// The key kind holds the variant's name, beside requestId in the case of Finish. Cancel has no
// fields either, but as a struct variant it is given the refuse rule, which Read as a unit variant
// is not.
const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Finish>("finish", {field<&Finish::request_id>("requestId")}, UnknownKeys::refuse),
         unit_variant<Action, Read>("read"), struct_variant<Action, Cancel>("cancel", {}, UnknownKeys::refuse)});
    return spec;
}

const TaggedSpec& json_tagged(Tag<Command>) {
    static const TaggedSpec spec = externally_tagged<Command>(
        "Command",
        {unit_variant<Command, StatusCommand>("status"),
         struct_variant<Command, CatalogCommand>(
             "catalog",
             {field<&CatalogCommand::cursor>("cursor"), field<&CatalogCommand::shelf>("shelf", Presence::defaulted)},
             UnknownKeys::refuse)});
    return spec;
}

// The template argument names the member whose keys are merged into the outer object: size and url
// stand beside id and note, with no key for the member itself.
const FlattenedSpec& json_flattened(Tag<Order>) {
    static const FlattenedSpec spec = flattened<&Order::variant>(
        "Order", {field<&Order::id>("id"), field<&Order::note>("note", Presence::optional, Write::omit_when_absent)});
    return spec;
}

}  // namespace vantor::json::samples
