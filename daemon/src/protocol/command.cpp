#include "protocol/command.h"

#include "json/writer.h"

namespace vantor::protocol {

using namespace json;

const TaggedSpec& command::json_tagged(Tag<Command>) {
    static const TaggedSpec spec = externally_tagged<Command>(
        "Command", {
                       struct_variant<Command, command::Mod>(
                           "mod", {field<&command::Mod::action>("action")}, UnknownKeys::refuse),
                       unit_variant<Command, command::Status>("status"),
                       unit_variant<Command, command::Watch>("watch"),
                       unit_variant<Command, command::Shutdown>("shutdown"),
                       unit_variant<Command, command::AccountWatch>("account_watch"),
                       unit_variant<Command, command::LibraryWatch>("library_watch"),
                       struct_variant<Command, command::LibraryManage>(
                           "library_manage", {field<&command::LibraryManage::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Install>(
                           "install", {field<&command::Install::game_id>("game_id"), field<&command::Install::title>("title"), field<&command::Install::artwork>("artwork")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Download>(
                           "download", {field<&command::Download::game_id>("game_id"), field<&command::Download::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::PrivateVersionRedeem>(
                           "private_version_redeem", {field<&command::PrivateVersionRedeem::player_id>("player_id"), field<&command::PrivateVersionRedeem::invitation>("invitation")}, UnknownKeys::refuse),
                       struct_variant<Command, command::PrivateInstall>(
                           "private_install", {field<&command::PrivateInstall::player_id>("player_id"), field<&command::PrivateInstall::version>("version")}, UnknownKeys::refuse),
                       struct_variant<Command, command::PrivateDownload>(
                           "private_download", {field<&command::PrivateDownload::player_id>("player_id"), field<&command::PrivateDownload::game_id>("game_id"), field<&command::PrivateDownload::release_id>("release_id"), field<&command::PrivateDownload::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AuthBegin>(
                           "auth_begin", {field<&command::AuthBegin::provider>("provider")}, UnknownKeys::refuse),
                       unit_variant<Command, command::AuthPasswordBegin>("auth_password_begin"),
                       struct_variant<Command, command::AuthPassword>(
                           "auth_password", {field<&command::AuthPassword::email>("email"), field<&command::AuthPassword::password>("password"), field<&command::AuthPassword::captcha_token>("captcha_token"), field<&command::AuthPassword::attempt>("attempt")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AuthSignUp>(
                           "auth_sign_up", {field<&command::AuthSignUp::email>("email"), field<&command::AuthSignUp::password>("password"), field<&command::AuthSignUp::captcha_token>("captcha_token"), field<&command::AuthSignUp::attempt>("attempt")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AuthResetPassword>(
                           "auth_reset_password", {field<&command::AuthResetPassword::email>("email"), field<&command::AuthResetPassword::captcha_token>("captcha_token"), field<&command::AuthResetPassword::attempt>("attempt")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AuthPasswordCancel>(
                           "auth_password_cancel", {field<&command::AuthPasswordCancel::attempt>("attempt")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AuthCancel>(
                           "auth_cancel", {field<&command::AuthCancel::attempt>("attempt")}, UnknownKeys::refuse),
                       unit_variant<Command, command::AuthLogout>("auth_logout"),
                       unit_variant<Command, command::AuthLogoutEverywhere>("auth_logout_everywhere"),
                       struct_variant<Command, command::Onboarding>(
                           "onboarding", {field<&command::Onboarding::player_id>("player_id"), field<&command::Onboarding::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Sparks>(
                           "sparks", {field<&command::Sparks::player_id>("player_id"), field<&command::Sparks::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::GamePurchase>(
                           "game_purchase", {field<&command::GamePurchase::player_id>("player_id"), field<&command::GamePurchase::game_id>("game_id"), field<&command::GamePurchase::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::ItemPurchase>(
                           "item_purchase", {field<&command::ItemPurchase::player_id>("player_id"), field<&command::ItemPurchase::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::BundlePrice>(
                           "bundle_price", {field<&command::BundlePrice::player_id>("player_id"), field<&command::BundlePrice::game_id>("game_id"), field<&command::BundlePrice::key>("key")}, UnknownKeys::refuse),
                       struct_variant<Command, command::OwnedItems>(
                           "owned_items", {field<&command::OwnedItems::player_id>("player_id"), field<&command::OwnedItems::game_id>("game_id")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Catalog>(
                           "catalog", {field<&command::Catalog::cursor>("cursor"), field<&command::Catalog::shelf>("shelf", Presence::defaulted, Write::omit_when_absent)}, UnknownKeys::refuse),
                       struct_variant<Command, command::Artwork>(
                           "artwork", {field<&command::Artwork::path>("path")}, UnknownKeys::refuse),
                       struct_variant<Command, command::GameDetail>(
                           "game_detail", {field<&command::GameDetail::game>("game"), field<&command::GameDetail::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)}, UnknownKeys::refuse),
                       struct_variant<Command, command::Ideas>(
                           "ideas", {field<&command::Ideas::query>("query")}, UnknownKeys::refuse),
                       struct_variant<Command, command::GameComments>(
                           "game_comments", {field<&command::GameComments::game>("game"), field<&command::GameComments::query>("query"), field<&command::GameComments::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)}, UnknownKeys::refuse),
                       struct_variant<Command, command::GameUpdates>(
                           "game_updates", {field<&command::GameUpdates::game>("game"), field<&command::GameUpdates::cursor>("cursor"), field<&command::GameUpdates::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)}, UnknownKeys::refuse),
                       struct_variant<Command, command::StoreItems>(
                           "store_items", {field<&command::StoreItems::cursor>("cursor"), field<&command::StoreItems::game>("game", Presence::defaulted, Write::omit_when_absent), field<&command::StoreItems::player_id>("player_id", Presence::defaulted, Write::omit_when_absent)}, UnknownKeys::refuse),
                       struct_variant<Command, command::Remix>(
                           "remix", {field<&command::Remix::player_id>("player_id"), field<&command::Remix::game_id>("game_id")}, UnknownKeys::refuse),
                       struct_variant<Command, command::WebGame>(
                           "web_game", {field<&command::WebGame::player_id>("player_id"), field<&command::WebGame::game_id>("game_id")}, UnknownKeys::refuse),
                       struct_variant<Command, command::GamePage>(
                           "game_page", {field<&command::GamePage::player_id>("player_id"), field<&command::GamePage::game_id>("game_id"), field<&command::GamePage::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Idea>(
                           "idea", {field<&command::Idea::player_id>("player_id"), field<&command::Idea::idea_id>("idea_id"), field<&command::Idea::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::IdeaBoard>(
                           "idea_board", {field<&command::IdeaBoard::player_id>("player_id"), field<&command::IdeaBoard::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::SavedGames>(
                           "saved_games", {field<&command::SavedGames::player_id>("player_id")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Settings>(
                           "settings", {field<&command::Settings::player_id>("player_id"), field<&command::Settings::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::FrontPage>(
                           "front_page", {field<&command::FrontPage::player_id>("player_id")}, UnknownKeys::refuse),
                       struct_variant<Command, command::StoreEvents>(
                           "store_events", {field<&command::StoreEvents::player_id>("player_id"), field<&command::StoreEvents::events>("events")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Discovery>(
                           "discovery", {field<&command::Discovery::player_id>("player_id"), field<&command::Discovery::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Referrals>(
                           "referrals", {field<&command::Referrals::player_id>("player_id"), field<&command::Referrals::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Passport>(
                           "passport", {field<&command::Passport::player_id>("player_id"), field<&command::Passport::cursor>("cursor")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Purchases>(
                           "purchases", {field<&command::Purchases::player_id>("player_id"), field<&command::Purchases::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::PassportArtwork>(
                           "passport_artwork", {field<&command::PassportArtwork::url>("url"), field<&command::PassportArtwork::digest>("digest")}, UnknownKeys::refuse),
                       struct_variant<Command, command::Assistant>(
                           "assistant", {field<&command::Assistant::player_id>("player_id"), field<&command::Assistant::action>("action")}, UnknownKeys::refuse),
                       struct_variant<Command, command::AssistantTurn>(
                           "assistant_turn", {field<&command::AssistantTurn::player_id>("player_id"), field<&command::AssistantTurn::turn>("turn")}, UnknownKeys::refuse),
                       unit_variant<Command, command::SocialWatch>("social_watch"),
                       struct_variant<Command, command::Social>(
                           "social", {field<&command::Social::player_id>("player_id"), field<&command::Social::action>("action")}, UnknownKeys::refuse),
                       unit_variant<Command, command::GameCheckoutWatch>("game_checkout_watch"),
                       struct_variant<Command, command::GameCheckout>(
                           "game_checkout", {field<&command::GameCheckout::player_id>("player_id"), field<&command::GameCheckout::action>("action")}, UnknownKeys::refuse)});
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
