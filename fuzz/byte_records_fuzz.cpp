// Records read whole from bytes: the store's page answer, the checkout
// decision journal, the message outbox, navigation requests and the mod's
// release manifest and records, the social home's list pages, its own
// members and its party, friend-code and presence-settings answers, the
// message post and read answers, party chat messages, the rival lists and a
// comparison; the first byte picks the record.
// A file record that reads is written and reads back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "catalog/web_records.h"
#include "game_checkout/decision_journal.h"
#include "json/codec.h"
#include "mods/receipts.h"
#include "mods/release.h"
#include "mods/system_answers.h"
#include "navigation/navigation.h"
#include "social/friend_checks.h"
#include "social/home.h"
#include "social/message_answers.h"
#include "social/outbox.h"
#include "social/party_rules.h"
#include "social/presentation.h"
#include "social/rival_readers.h"

namespace {

using namespace vantor;

template <typename T>
void round_trip(std::string_view text) {
    auto record = json::read_text<T>(text);
    if (!record) return;
    auto again = json::read_text<T>(json::to_json(*record));
    if (!again || !(*again == *record)) {
        std::fprintf(stderr, "byte_records_fuzz: a record does not read back as written\n");
        std::abort();
    }
}

std::size_t rival_count(const json::Array& entries) {
    std::size_t n = 0;
    for (const auto& entry : entries) n += social::presentation::read_rival(entry) ? 1 : 0;
    return n;
}

// A list page as the social home reads it: each collector keeps at most
// one record per entry.
void collect_social_page(std::string_view text) {
    auto page = json::parse_tree(text);
    if (!page) return;
    const json::Value* items = page->find("items");
    if (!items || items->kind() != json::Kind::array) return;
    const json::Array& entries = items->as_array();
    const std::size_t counts[] = {
        social::home::collect_friends(entries).size(),
        social::home::collect_friend_requests(entries, social::Direction::incoming).size(),
        social::home::collect_blocked(entries).size(),
        social::home::collect_party_invitations(entries).size(),
        social::home::collect_conversations(entries).size(),
        rival_count(entries),
    };
    for (std::size_t count : counts) {
        if (count > entries.size()) {
            std::fprintf(stderr, "byte_records_fuzz: a list holds more records than its page\n");
            std::abort();
        }
    }
}

void fail(const char* what) {
    std::fprintf(stderr, "byte_records_fuzz: %s\n", what);
    std::abort();
}

// A party keeps its size rules and at most one member per entry.
void check_party(const std::optional<social::Party>& party, std::size_t entries) {
    if (!party) return;
    if (party->member_limit < 1 || party->member_limit > 32) fail("a party's size is out of range");
    if (party->version == 0) fail("a party reads without a version");
    if (party->members.size() > entries) fail("a party holds more members than its entries");
    for (std::size_t i = 1; i < party->members.size(); ++i) {
        // Joining order as the platform counts it (signed), none first.
        if (static_cast<std::int32_t>(party->members[i - 1].joined_order) >
            static_cast<std::int32_t>(party->members[i].joined_order))
            fail("party members are out of joining order");
    }
}

void read_home(std::string_view text) {
    auto answer = json::parse_tree(text);
    if (!answer) return;
    auto home = social::home::read_home_answer(*answer);
    if (!home) return;
    const auto* members = social::home::at_pointer(*answer, "/party/members");
    check_party(home->party, members && members->kind() == json::Kind::array ? members->as_array().size() : 0);
}

void read_parties(std::string_view text) {
    auto answer = json::parse_tree(text);
    if (!answer) return;
    auto count = [](const json::Value* object) -> std::size_t {
        const json::Value* members = object && object->kind() == json::Kind::object ? object->find("members") : nullptr;
        return members && members->kind() == json::Kind::array ? members->as_array().size() : 0;
    };
    check_party(social::presentation::read_party(*answer), count(&*answer));
    const json::Value* inner = answer->kind() == json::Kind::object ? answer->find("party") : nullptr;
    check_party(social::presentation::read_party_answer(*answer), std::max(count(&*answer), count(inner)));
}

// A friend code reads only as its four groups; revisions are never negative.
void read_friend_answers(std::string_view text) {
    auto answer = json::parse_tree(text);
    if (!answer) return;
    if (auto code = social::presentation::read_friend_code(*answer)) {
        if (code->revision < 0) fail("a friend code reads with a negative revision");
        if (code->code && (code->code->size() != 19 || social::wire::normalize_friend_code(*code->code) != code->code))
            fail("a friend code does not read as its own groups");
    }
    if (auto settings = social::presentation::read_presence_settings(*answer); settings && settings->revision < 0)
        fail("presence settings read with a negative revision");
}

// A posted message keeps the text as queued; a read sequence is never
// negative.
void read_message_answers(std::string_view text) {
    auto answer = json::parse_tree(text);
    if (!answer) return;
    if (auto sequence = social::messages::read_last_read_sequence(*answer); sequence && *sequence < 0)
        fail("a read sequence reads negative");
    const std::string queued = "queued text";
    if (auto message = social::messages::read_posted_message(*answer, queued); message && message->text != queued)
        fail("a posted message reads with another text");
    // A chat message has a text and a positive sequence; the sent text
    // stands in only where the answer gives no text of its own.
    const auto page_item = social::parties::read_channel_message(*answer, std::nullopt);
    const auto answered = social::parties::read_channel_message(*answer, std::string_view(queued));
    for (const auto& message : {page_item, answered}) {
        if (message && (message->text.empty() || message->sequence < 1)) fail("a chat message reads without text");
    }
    if (page_item && (!answered || answered->text != page_item->text))
        fail("a chat message reads otherwise with a fallback text");
}

// A comparison keeps its rules, and is written and reads back the same.
void read_comparison(std::string_view text) {
    auto answer = json::parse_tree(text);
    if (!answer) return;
    auto comparison = social::presentation::read_rival_comparison(*answer);
    if (!comparison) return;
    const json::Value* games = answer->find("games");
    if (comparison->games.size() > games->as_array().size()) fail("a comparison holds more games than its entries");
    for (const auto& game : comparison->games) {
        if (!social::presentation::is_game_id(game.game_id)) fail("a compared game reads without a game id");
        if (game.you.playtime_seconds > 315'360'000 || game.rival.playtime_seconds > 315'360'000)
            fail("a playtime reads above ten years");
        for (const auto& ranking : game.rankings) {
            if (!ranking.you && !ranking.rival) fail("a ranking reads without a standing");
            for (const auto& place : {ranking.you, ranking.rival})
                if (place && (place->position < 1 || place->players < 1)) fail("a standing reads without a place");
        }
    }
    auto again = json::read_text<social::Comparison>(json::to_json(*comparison));
    if (!again || !(*again == *comparison)) fail("a comparison does not read back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 12) {
    case 0: {
        auto page = store::parse_store_page(text);
        (void)page;
        break;
    }
    case 1: round_trip<consent::Journal>(text); break;
    case 2: round_trip<social::OutboxRecord>(text); break;
    case 3: {
        if (auto request = navigation::read_request(text)) round_trip<navigation::Request>(text);
        auto link = navigation::accept_request(text);
        (void)link;
        break;
    }
    case 4: {
        auto release = mods::read_release(text);
        (void)release;
        break;
    }
    case 5: round_trip<mods::RuntimeReceipt>(text); break;
    case 6: {
        // The mod's small answers and records share one seed byte.
        auto games = mods::read_games(text);
        auto processes = mods::read_processes(text);
        (void)games;
        (void)processes;
        round_trip<mods::Receipt>(text);
        round_trip<mods::Session>(text);
        break;
    }
    case 8: read_home(text); break;
    case 9: read_parties(text); break;
    case 10:
        read_friend_answers(text);
        read_comparison(text);
        break;
    case 11: read_message_answers(text); break;
    default: collect_social_page(text); break;
    }
    return 0;
}
