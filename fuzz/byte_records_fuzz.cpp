// Records read whole from bytes: the store's page answer, the checkout
// decision journal, the message outbox, navigation requests and the mod's
// release manifest and records, and the social home's list pages; the first
// byte picks the record.
// A file record that reads is written and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/web_records.h"
#include "game_checkout/decision_journal.h"
#include "json/codec.h"
#include "mods/receipts.h"
#include "mods/release.h"
#include "mods/system_answers.h"
#include "social/home.h"
#include "social/navigation.h"
#include "social/outbox.h"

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
    };
    for (std::size_t count : counts) {
        if (count > entries.size()) {
            std::fprintf(stderr, "byte_records_fuzz: a list holds more records than its page\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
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
    default: collect_social_page(text); break;
    }
    return 0;
}
