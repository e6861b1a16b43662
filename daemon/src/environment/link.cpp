/*
 * Describes to the JSON library how links and navigation requests are written and read. A
 * Navigation holds a Link, whose variants in turn hold the page and section enums, so the four
 * descriptions nest. Each is a function-local static, built on first use and kept until the
 * program ends, so the returned references stay valid.
 */
#include "environment/link.h"

namespace vantor::environment {

using namespace json;

// These are the names used in JSON. The deep-link table of pages is separate and holds the same
// words, so a new page needs a row in both.
const EnumSpec& json_enum(Tag<AppPage>) {
    static const EnumSpec spec = enum_spec(enum_names<AppPage>({{AppPage::home, "home"},
                                                                {AppPage::games, "games"},
                                                                {AppPage::upcoming, "upcoming"},
                                                                {AppPage::shop, "shop"},
                                                                {AppPage::mods, "mods"},
                                                                {AppPage::ideas, "ideas"},
                                                                {AppPage::library, "library"},
                                                                {AppPage::downloads, "downloads"},
                                                                {AppPage::account, "account"},
                                                                {AppPage::sparks, "sparks"},
                                                                {AppPage::passport, "passport"},
                                                                {AppPage::friends, "friends"},
                                                                {AppPage::party, "party"},
                                                                {AppPage::messages, "messages"},
                                                                {AppPage::inbox, "inbox"}}));
    return spec;
}

// As with pages, the settings table for deep links repeats these names and has to be extended
// along with them.
const EnumSpec& json_enum(Tag<SettingsSection>) {
    static const EnumSpec spec = enum_spec(enum_names<SettingsSection>({{SettingsSection::appearance, "appearance"},
                                                                        {SettingsSection::downloads, "downloads"},
                                                                        {SettingsSection::storage, "storage"},
                                                                        {SettingsSection::computer, "computer"},
                                                                        {SettingsSection::about, "about"}}));
    return spec;
}

// The "kind" member selects the variant and the other members are its fields, so a game link reads
// {"kind":"game","game":"abc"}. Settings is the one variant whose field may be missing: the
// settings link without a section is written as just {"kind":"settings"}. A new link type needs an
// entry here besides any route in parse_route; private_test has an entry but no route, so it
// cannot come from a deep link.
const TaggedSpec& link::json_tagged(Tag<Link>) {
    static const TaggedSpec spec = tagged<Link>(
        "Link", "kind",
        {struct_variant<Link, link::PrivateTest>("private_test", {field<&link::PrivateTest::request_id>("requestId")}),
         struct_variant<Link, link::Game>("game", {field<&link::Game::game>("game")}),
         struct_variant<Link, link::Mod>("mod", {field<&link::Mod::slug>("slug")}),
         struct_variant<Link, link::Invite>("invite", {field<&link::Invite::invitation_id>("invitationId")}),
         struct_variant<Link, link::Party>("party", {field<&link::Party::party_id>("partyId")}),
         struct_variant<Link, link::Profile>("profile", {field<&link::Profile::handle>("handle")}),
         struct_variant<Link, link::Page>("page", {field<&link::Page::page>("page")}),
         struct_variant<Link, link::Settings>(
             "settings", {field<&link::Settings::section>("section", Presence::defaulted, Write::omit_when_absent)}),
         struct_variant<Link, link::Conversation>("conversation",
                                                  {field<&link::Conversation::player_id>("playerId")})});
    return spec;
}

// Unknown keys are skipped, so a sender may add members without breaking this reader. Neither
// field is marked as defaulted, unlike the section of a settings link.
const RecordSpec& json_record(Tag<Navigation>) {
    static const RecordSpec spec =
        record<Navigation>("Navigation", UnknownKeys::skip,
                           {field<&Navigation::request_id>("requestId"), field<&Navigation::link>("link")});
    return spec;
}

}  // namespace vantor::environment
