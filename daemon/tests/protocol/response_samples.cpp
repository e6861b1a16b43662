/*
 * Builds one JSON answer text per response state from a static table of states and their payload
 * fields. Each text starts with the state and version 16, then takes the fields in table order,
 * with values either spelled out in the table or copied from a desktop record sample of the named
 * kind. A copied record also passes on its mark for numbers kept as read, so callers can leave out
 * texts JavaScript would print differently. The order of rows and fields matters, because the
 * round-trip test compares positions and exact text.
 */
#include "protocol/response_samples.h"

#include <stdexcept>

#include "protocol/desktop_records.h"

namespace vantor::testing::response_samples {

namespace {

// Both views point at string literals in the table below, so they stay valid for the whole run and
// own nothing.
struct Field {
    std::string_view key;
    // A record sample of that kind, or, when it starts with '=', this JSON.
    std::string_view value;
};

// An empty field list is valid and gives an answer of state and version alone, as for
// auth_reset_sent. The fields stand in the order the writer emits them, since the tests compare
// the text byte for byte.
struct State {
    std::string_view name;
    std::vector<Field> fields;
};

// The states in their declared order.
const std::vector<State>& states() {
    // Built on the first call and shared afterwards. A row's position must equal the index of its
    // alternative in the response variant: "mod" is 0 and "stopping" is 52. A new state is
    // inserted at its alternative's place, not appended, and the count in the response test grows
    // with it.
    static const std::vector<State> all{
        {"mod", {{"snapshot", "mods::Snapshot"}}},
        {"mod_rejected", {{"message", "=\"Sign in to Vantor to manage Quillrock.\""}}},
        {"private_version", {{"snapshot", "private_version::Snapshot"}}},
        {"private_version_rejected", {{"problem", "=\"restricted\""}}},
        {"game_purchase",
         {{"snapshot", "game_purchase::Snapshot"},
          {"checkout_url", "=\"https://pay.example/c/1?a=1&b=2\""},
          {"account_revision", "=7"}}},
        {"game_purchase_rejected", {{"problem", "=\"payment_pending\""}}},
        {"item_purchase", {{"snapshot", "item_purchase::Snapshot"}}},
        {"item_purchase_rejected", {{"problem", "=\"price_changed\""}}},
        {"bundle_price", {{"price", "BundlePrice"}}},
        {"owned_items", {{"owned", "OwnedItems"}}},
        {"sparks", {{"snapshot", "sparks::Snapshot"}, {"checkout_url", "=null"}, {"account_revision", "=0"}}},
        {"sparks_rejected", {{"problem", "=\"purchase_removed\""}}},
        {"onboarding", {{"onboarding", "onboarding::Snapshot"}}},
        {"onboarding_rejected", {{"problem", "=\"handle_taken\""}}},
        {"library", {{"library", "library::Snapshot"}}},
        {"install_rejected", {{"problem", "=\"not_enough_space\""}}},
        {"account", {{"account", "Account"}}},
        {"auth_url", {{"attempt", "=42"}, {"url", "=\"https://auth.example/authorize?provider=google&state=s/1\""}}},
        {"auth_password_ready", {{"attempt", "=\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\""}}},
        {"auth_rejected", {{"problem", "=\"email_taken\""}}},
        {"auth_sign_up", {{"outcome", "=\"confirm_email\""}}},
        {"auth_reset_sent", {}},
        {"catalog", {{"page", "catalog::Page"}}},
        {"artwork", {{"data", "=\"data:image/png;base64,iVBORw0KGgo=\""}}},
        {"game_detail", {{"detail", "Detail"}}},
        {"ideas", {{"reply", "IdeasReply"}}},
        {"game_comments", {{"comments", "Comments"}}},
        {"game_updates", {{"updates", "UpdateHistory"}}},
        {"store_items", {{"page", "ItemPage"}}},
        {"remix",
         {{"grant",
           "={\"artifact\":{\"sha256\":\"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\","
           "\"size\":1048576,\"url\":\"https://cdn.example/r/1.zip\"},\"remixSource\":null}"}}},
        {"web_game", {{"launch", "Launch"}}},
        {"game_page", {{"page", "game_page::Snapshot"}}},
        {"game_page_rejected", {{"problem", "=\"not_addable\""}}},
        {"idea", {{"idea", "idea::Snapshot"}}},
        {"idea_rejected", {{"problem", "=\"daily_limit\""}}},
        {"idea_board", {{"reply", "BoardReply"}}},
        {"saved_games", {{"saved", "SavedGames"}}},
        {"settings", {{"reply", "settings::Reply"}}},
        {"settings_rejected", {{"problem", "=\"version_conflict\""}}},
        {"front_page", {{"page", "FrontPage"}}},
        {"store_events", {}},
        {"discovery", {{"discovery", "Discovery"}}},
        {"referrals", {{"referrals", "referrals::Snapshot"}}},
        {"referrals_rejected", {{"problem", "=\"invitation_limit\""}}},
        {"passport", {{"passport", "passport::Page"}}},
        {"passport_rejected", {{"problem", "=\"forbidden\""}}},
        {"purchases", {{"purchases", "purchases::Reply"}}},
        {"purchases_rejected", {{"problem", "=\"not_found\""}}},
        {"assistant", {{"reply", "assistant::Reply"}}},
        {"assistant_event", {{"event", "TurnEvent"}}},
        {"assistant_rejected", {{"problem", "=\"daily_cap\""}}},
        {"ready", {{"instance", "=\"4242-1765929600123456789\""}, {"pid", "=4242"}, {"host_interface_version", "=6"}}},
        {"stopping", {{"instance", "=\"4242-1765929600123456789\""}}},
        {"rejected", {{"code", "=\"catalog_unavailable\""}}},
        {"social", {{"social", "social::Snapshot"}}},
        {"social_reply", {{"reply", "social::Reply"}}},
        {"social_rejected", {{"problem", "=\"outbox_full\""}}},
        {"game_checkout", {{"checkout", "game_checkout::Snapshot"}}},
        {"game_checkout_rejected", {{"problem", "=\"expired\""}}},
    };
    return all;
}

}  // namespace

std::vector<Sample> samples() {
    // Held for the whole function because the lookup below keeps pointers into it.
    const auto records = desktop_records::samples();
    std::vector<Sample> out;
    for (const State& state : states()) {
        Sample sample{state.name, "{\"state\":\"" + std::string(state.name) + "\",\"version\":16"};
        for (const Field& field : state.fields) {
            sample.text += ",\"" + std::string(field.key) + "\":";
            // The value after the marker is copied unquoted and unchecked: "=7" gives 7, while a
            // JSON string needs its own quotes, as in "=\"expired\"". Such values leave
            // numbers_as_read alone.
            if (field.value.starts_with('=')) {
                sample.text += field.value.substr(1);
                continue;
            }
            // The first sample of the kind.
            const desktop_records::Sample* found = nullptr;
            for (const auto& record : records) {
                if (record.kind == field.value) {
                    found = &record;
                    break;
                }
            }
            // A misspelt kind, or one without a record sample, stops here instead of leaving a key
            // without a value in the text.
            if (found == nullptr) throw std::logic_error("no record sample of " + std::string(field.value));
            sample.text += found->text;
            // One record with such numbers marks the whole answer, and a later field cannot clear
            // the mark.
            sample.numbers_as_read = sample.numbers_as_read || found->numbers_as_read;
        }
        sample.text += '}';
        out.push_back(std::move(sample));
    }
    return out;
}

}  // namespace vantor::testing::response_samples
