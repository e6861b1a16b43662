#include "protocol/command.h"

#include "json/writer.h"

namespace vantor::protocol {

using namespace json;

// Each command record's fields, found beside the record by argument-dependent lookup.
namespace command {
std::vector<FieldSpec> command_fields(Tag<Mod>) {
    return {field<&Mod::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<LibraryManage>) {
    return {field<&LibraryManage::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<Install>) {
    return {field<&Install::game_id>("game_id"), field<&Install::title>("title"), field<&Install::artwork>("artwork")};
}
std::vector<FieldSpec> command_fields(Tag<Download>) {
    return {field<&Download::game_id>("game_id"), field<&Download::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<PrivateVersionRedeem>) {
    return {field<&PrivateVersionRedeem::player_id>("player_id"), field<&PrivateVersionRedeem::invitation>("invitation")};
}
std::vector<FieldSpec> command_fields(Tag<PrivateInstall>) {
    return {field<&PrivateInstall::player_id>("player_id"), field<&PrivateInstall::version>("version")};
}
std::vector<FieldSpec> command_fields(Tag<PrivateDownload>) {
    return {field<&PrivateDownload::player_id>("player_id"), field<&PrivateDownload::game_id>("game_id"), field<&PrivateDownload::release_id>("release_id"), field<&PrivateDownload::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<AuthBegin>) {
    return {field<&AuthBegin::provider>("provider")};
}
std::vector<FieldSpec> command_fields(Tag<AuthPassword>) {
    return {field<&AuthPassword::email>("email"), field<&AuthPassword::password>("password"), field<&AuthPassword::captcha_token>("captcha_token"), field<&AuthPassword::attempt>("attempt")};
}
std::vector<FieldSpec> command_fields(Tag<AuthSignUp>) {
    return {field<&AuthSignUp::email>("email"), field<&AuthSignUp::password>("password"), field<&AuthSignUp::captcha_token>("captcha_token"), field<&AuthSignUp::attempt>("attempt")};
}
std::vector<FieldSpec> command_fields(Tag<AuthResetPassword>) {
    return {field<&AuthResetPassword::email>("email"), field<&AuthResetPassword::captcha_token>("captcha_token"), field<&AuthResetPassword::attempt>("attempt")};
}
std::vector<FieldSpec> command_fields(Tag<AuthPasswordCancel>) {
    return {field<&AuthPasswordCancel::attempt>("attempt")};
}
std::vector<FieldSpec> command_fields(Tag<AuthCancel>) {
    return {field<&AuthCancel::attempt>("attempt")};
}
std::vector<FieldSpec> command_fields(Tag<Onboarding>) {
    return {field<&Onboarding::player_id>("player_id"), field<&Onboarding::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<Sparks>) {
    return {field<&Sparks::player_id>("player_id"), field<&Sparks::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<GamePurchase>) {
    return {field<&GamePurchase::player_id>("player_id"), field<&GamePurchase::game_id>("game_id"), field<&GamePurchase::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<ItemPurchase>) {
    return {field<&ItemPurchase::player_id>("player_id"), field<&ItemPurchase::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<BundlePrice>) {
    return {field<&BundlePrice::player_id>("player_id"), field<&BundlePrice::game_id>("game_id"), field<&BundlePrice::key>("key")};
}
std::vector<FieldSpec> command_fields(Tag<OwnedItems>) {
    return {field<&OwnedItems::player_id>("player_id"), field<&OwnedItems::game_id>("game_id")};
}
std::vector<FieldSpec> command_fields(Tag<Catalog>) {
    return {field<&Catalog::cursor>("cursor"), field<&Catalog::shelf>("shelf", Presence::defaulted, Write::omit_when_absent)};
}
std::vector<FieldSpec> command_fields(Tag<Artwork>) {
    return {field<&Artwork::path>("path")};
}
std::vector<FieldSpec> command_fields(Tag<GameDetail>) {
    return {field<&GameDetail::game>("game"), field<&GameDetail::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}
std::vector<FieldSpec> command_fields(Tag<Ideas>) {
    return {field<&Ideas::query>("query")};
}
std::vector<FieldSpec> command_fields(Tag<GameComments>) {
    return {field<&GameComments::game>("game"), field<&GameComments::query>("query"), field<&GameComments::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}
std::vector<FieldSpec> command_fields(Tag<GameUpdates>) {
    return {field<&GameUpdates::game>("game"), field<&GameUpdates::cursor>("cursor"), field<&GameUpdates::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}
std::vector<FieldSpec> command_fields(Tag<StoreItems>) {
    return {field<&StoreItems::cursor>("cursor"), field<&StoreItems::game>("game", Presence::defaulted, Write::omit_when_absent), field<&StoreItems::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)};
}
std::vector<FieldSpec> command_fields(Tag<Remix>) {
    return {field<&Remix::player_id>("player_id"), field<&Remix::game_id>("game_id")};
}
std::vector<FieldSpec> command_fields(Tag<WebGame>) {
    return {field<&WebGame::player_id>("player_id"), field<&WebGame::game_id>("game_id")};
}
std::vector<FieldSpec> command_fields(Tag<GamePage>) {
    return {field<&GamePage::player_id>("player_id"), field<&GamePage::game_id>("game_id"), field<&GamePage::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<Idea>) {
    return {field<&Idea::player_id>("player_id"), field<&Idea::idea_id>("idea_id"), field<&Idea::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<IdeaBoard>) {
    return {field<&IdeaBoard::player_id>("player_id"), field<&IdeaBoard::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<SavedGames>) {
    return {field<&SavedGames::player_id>("player_id")};
}
std::vector<FieldSpec> command_fields(Tag<Settings>) {
    return {field<&Settings::player_id>("player_id"), field<&Settings::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<FrontPage>) {
    return {field<&FrontPage::player_id>("player_id")};
}
std::vector<FieldSpec> command_fields(Tag<StoreEvents>) {
    return {field<&StoreEvents::player_id>("player_id"), field<&StoreEvents::events>("events")};
}
std::vector<FieldSpec> command_fields(Tag<Discovery>) {
    return {field<&Discovery::player_id>("player_id"), field<&Discovery::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<Referrals>) {
    return {field<&Referrals::player_id>("player_id"), field<&Referrals::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<Passport>) {
    return {field<&Passport::player_id>("player_id"), field<&Passport::cursor>("cursor")};
}
std::vector<FieldSpec> command_fields(Tag<Purchases>) {
    return {field<&Purchases::player_id>("player_id"), field<&Purchases::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<PassportArtwork>) {
    return {field<&PassportArtwork::url>("url"), field<&PassportArtwork::digest>("digest")};
}
std::vector<FieldSpec> command_fields(Tag<Assistant>) {
    return {field<&Assistant::player_id>("player_id"), field<&Assistant::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<AssistantTurn>) {
    return {field<&AssistantTurn::player_id>("player_id"), field<&AssistantTurn::turn>("turn")};
}
std::vector<FieldSpec> command_fields(Tag<Social>) {
    return {field<&Social::player_id>("player_id"), field<&Social::action>("action")};
}
std::vector<FieldSpec> command_fields(Tag<GameCheckout>) {
    return {field<&GameCheckout::player_id>("player_id"), field<&GameCheckout::action>("action")};
}
}  // namespace command

namespace {

// A record without fields is a unit variant: the members of its object are
// ignored. Any other refuses members it does not know.
template <typename T>
VariantSpec command_variant(std::string_view name) {
    if constexpr (std::is_empty_v<T>) {
        return unit_variant<Command, T>(name);
    } else {
        return struct_variant<Command, T>(name, command_fields(Tag<T>{}), UnknownKeys::refuse);
    }
}

}  // namespace

const TaggedSpec& command::json_tagged(Tag<Command>) {
#define VANTOR_COMMAND_VARIANT(kind, record, limit, deadline, family) command_variant<command::record>(#kind),
    static const TaggedSpec spec =
        externally_tagged<Command>("Command", {VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_VARIANT)});
#undef VANTOR_COMMAND_VARIANT
    return spec;
}

const RecordSpec& json_record(Tag<Request>) {
    static const RecordSpec spec = record<Request>(
        "Request", UnknownKeys::refuse,
        {field<&Request::version>("version"), field<&Request::command>("command")});
    return spec;
}

std::uint32_t command_size_limit(const Command& command) noexcept {
    bool image = false;
    if (const auto* board = std::get_if<command::IdeaBoard>(&command)) {
        image = std::holds_alternative<board::Image>(board->action);
    }
    return command_size_limit(command_kind(command), image);
}

platform::IoResult<Request> request_deserialize(std::string_view body) {
    auto request = read_text<Request>(body, {.dialect = &kRequestDialect, .refuse_unknown_keys = true});
    if (!request) return std::unexpected(invalid_message());
    return std::move(*request);
}

std::string request_serialize(const Request& request) { return request_serialize(request.version, request.command); }

std::string request_serialize(std::uint32_t version, const Command& command) {
    // The envelope's two fields, in their order; the command by its own writer.
    std::string out = "{\"version\":";
    write_u64(out, version);
    out += ",\"command\":";
    write(out, command);
    out += '}';
    return out;
}

}  // namespace vantor::protocol
