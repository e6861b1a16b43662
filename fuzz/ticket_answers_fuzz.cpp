// The platform's ticket answers through the host's reader, installed as a
// find and as a world join; the first byte picks the binding's generation
// flag. What is accepted keeps its bounds: a status of the seven, visible
// identifiers, a grant only with an allocation, and a projection without the
// join ticket.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/core/matchmaking.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "ticket_answers_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor;
    using namespace vantor::host;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto answer = json::parse_tree(text);
    if (!answer) return 0;
    core::HostState host(SessionGate("player"), GameBinding{"game-1", "build-1", true, (data[0] & 1) != 0});
    auto view = core::read_ticket_answer(host, *answer);
    if (view) {
        const json::Value* status = view->projection.find("status");
        check(status != nullptr && status->kind() == json::Kind::string, "status");
        check(view->grant.has_value() == (status->as_string() == "allocated"), "grant without allocation");
        if (view->grant) {
            check(!view->grant->join_ticket.view().empty() && view->grant->join_ticket.view().size() <= 4096,
                  "join ticket bound");
            check(view->grant->effective_generation >= 1, "effective generation");
            check(view->grant->build_id == "build-1", "build fence");
            check(json::to_text(view->projection).find(view->grant->join_ticket.view()) == std::string::npos ||
                      view->grant->join_ticket.view().size() < 8,
                  "join ticket in the projection");
        }
    }
    auto applied = core::apply_ticket_answer(host, *answer, std::nullopt);
    check(applied.has_value() == view.has_value(), "apply disagrees with the reader");
    if (!applied) check(host.matchmaking.ticket_id.empty(), "a refused answer changed the state");
    core::apply_ticket_answer(host, *answer, "w-1");
    json::wipe_json_value(*answer);
    return 0;
}
