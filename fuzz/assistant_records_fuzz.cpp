// The assistant service's records behind the event-stream decoder: each
// event the stream completes is read as the turn reads it, and the whole
// input, as JSON, as a thread. A reader gives a record, a skip or a refusal,
// never a crash, and what it gives keeps the records' bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "assistant/stream_records.h"
#include "catalog/catalog.h"

namespace {

using namespace vantor::assistant;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "assistant_records_fuzz: %s\n", what);
    std::abort();
}

const StoreContext& context() {
    static const auto catalog = *vantor::catalog::PublicCatalog::for_bases(
        "https://api.vantor.test/", "https://cdn.vantor.test/", "https://media.vantor.test/", nullptr);
    static const StoreContext made{catalog, "https://vantor.test/create?prompt="};
    return made;
}

void check_turn(const Turn& turn) {
    check(turn.thread_id.size() == 30 && turn.turn_id.size() == 30, "turn ids");
    check(turn.reply.actions.size() <= 3, "actions");
    check(turn.reply.outcome == TurnOutcome::answered || (turn.reply.blocks.empty() && turn.reply.actions.empty()),
          "a refused turn with blocks or actions");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EventStreamDecoder decoder;
    if (auto events = decoder.feed(text)) {
        for (const auto& event : *events) {
            auto read = read_stream_event(event, context());
            if (auto* done = std::get_if<TurnEvent>(&read)) {
                if (auto* turn = std::get_if<event::Done>(done)) check_turn(turn->turn);
                if (auto* blocks = std::get_if<event::Blocks>(done)) check(blocks->blocks.size() <= 3, "blocks");
                if (auto* action = std::get_if<event::Action>(done)) check(action->index <= 2, "action index");
            }
        }
    }
    if (auto value = vantor::json::parse_tree(text)) {
        if (auto thread = read_thread_record(*value, context())) {
            check(thread->turns.size() <= kMaxThreadTurns, "turn count");
            for (const auto& turn : thread->turns) {
                check(turn.thread_id == thread->thread_id, "a turn of another thread");
                check_turn(turn);
            }
        }
    }
    return 0;
}
