// The store answers the game-page features read, picked by the first byte:
// the front page with every game converted, a library page, a discovery
// queue's creation and read, a remix grant, and the desktop program's list
// of store events. Whatever the bytes, each answers a record that keeps its
// limits or invalid_response; an event list that reads writes back to
// itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "front_page/page_reader.h"
#include "game_page/answers.h"
#include "json/codec.h"
#include "provider/field_checks.h"

namespace {

using namespace vantor;
using game_page::Problem;

// Built on the first call and kept for the life of the process, so later inputs reuse one catalog.
// The dereference relies on for_bases accepting these fixed addresses.
const catalog::PublicCatalog& bases() {
    static const catalog::PublicCatalog catalog =
        *catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    return catalog;
}

// A refusal with the expected error returns normally, just as a success does, so each caller still
// has to test the result before it dereferences it.
template <typename T>
void refused_as_invalid(const std::expected<T, Problem>& result) {
    if (!result && result.error() != Problem::invalid_response) std::abort();
}

void front_page_answer(json::Value value) {
    auto page = front_page::read_front_page(std::move(value), "windows", bases());
    refused_as_invalid(page);
    if (!page) return;
    if (page->platform != "windows" || page->lineup_id.empty() || page->rows.size() > front_page::kRowLimit ||
        (page->served_id && !provider::is_opaque_key(*page->served_id)))
        std::abort();
    for (const auto& row : page->rows)
        if (!provider::is_opaque_key(row.key) || row.items.size() > front_page::kRowItemLimit) std::abort();
}

void library_answer(const json::Value& value) {
    auto page = game_page::read_library_page(value);
    refused_as_invalid(page);
    // A page without a cursor passes; a cursor that is present must hold 1 to 2048 bytes.
    if (page && page->next_cursor && (page->next_cursor->empty() || page->next_cursor->size() > 2048)) std::abort();
}

// Both readers get the same value, and a refusal by the first does not keep the second from
// running.
void queue_answers(const json::Value& value) {
    auto created = game_page::read_created_queue(value);
    refused_as_invalid(created);
    if (created && !provider::is_opaque_key(*created)) std::abort();
    auto games = game_page::read_queue_games(value);
    refused_as_invalid(games);
    if (!games) return;
    if (games->size() > game_page::kQueueGames) std::abort();
    for (std::size_t i = 0; i < games->size(); ++i) {
        if (!provider::is_bounded_key((*games)[i])) std::abort();
        // Each key is compared with those before it, so keys a, b, a abort at i = 2, j = 0. The
        // size check above bounds this quadratic loop.
        for (std::size_t j = 0; j < i; ++j)
            if ((*games)[i] == (*games)[j]) std::abort();
    }
}

void remix_answer(const json::Value& value) {
    auto grant = game_page::read_remix_grant(value, "g1", "web");
    refused_as_invalid(grant);
    if (grant && grant->kind() != json::Kind::object) std::abort();
}

// The comparison is between records, not texts, so spacing in the input that the writer does not
// reproduce is no mismatch.
void program_events(std::string_view text) {
    auto events = json::read_text<std::vector<store_events::Event>>(text);
    if (!events) return;
    auto again = json::read_text<std::vector<store_events::Event>>(json::to_json(*events));
    if (!again || *again != *events) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // With a single byte this is an empty text; for size 0 the subtraction would wrap, hence the
    // return above.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto pick = data[0] % 5;
    // Handled before parse_tree because the event reader takes the raw text, including text the
    // tree parser would refuse.
    if (pick == 4) {
        program_events(text);
        return 0;
    }
    auto value = json::parse_tree(text);
    if (!value) return 0;
    switch (pick) {
    case 0: front_page_answer(std::move(*value)); break;
    case 1: library_answer(*value); break;
    case 2: queue_answers(*value); break;
    // Only 3 arrives here, since 4 has already returned: a first byte of 8 gives 8 % 5 = 3.
    default: remix_answer(*value); break;
    }
    return 0;
}
