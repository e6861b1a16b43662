// A game's consent request as it comes off the socket: the first byte says
// how many bytes of idempotency key follow, the rest is the request body.
// The body is read as the host reads it and the request runs on a host
// whose presenter counts its calls: the presenter is reached only with a
// permission list that reads and a key that passes, and every answer is a
// presentation or one of the group's problems.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/core/messaging_group.h"
#include "host/messaging/operations.h"
#include "host/wire/messaging_answers.h"
#include "host/wire/requests.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "consent_requests_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    using namespace vantor::host;
    if (size < 1) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t key_size = std::min<std::size_t>(data[0], rest.size());
    const std::string_view key = rest.substr(0, key_size);
    rest.remove_prefix(key_size);
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    auto typed = wire::handle_operation_request("request_game_consent", body);
    if (!typed) return 0;
    const bool readable = messaging::build_consent_request(*typed).has_value();

    static SessionGate gate = *SessionGate::for_player("usr_fuzz", "Fuzz");
    core::HostState host(gate, GameBinding{"game_1", "build_1", false, false});
    host.messaging_adapter = host.consent_presenter = true;
    int presented = 0;
    host.present_consent = [&](const model::UpstreamIdentity&, const std::vector<Permission>& permissions,
                               std::string_view) {
        ++presented;
        if (permissions.empty()) fail("an empty permission list reached the presenter");
        return core::ConsentReply{false, static_cast<std::uint8_t>(permissions.size() % 3)};
    };
    const core::UpstreamExecutor never = [](model::UpstreamRequest,
                                            std::uint32_t) -> std::expected<UpstreamAnswer, core::UpstreamFailure> {
        fail("consent called the platform");
    };
    auto answer = core::run_messaging_operation(host, "request_game_consent", *typed, key, never);
    if (presented != (readable && core::is_consent_key(key) ? 1 : 0)) fail("the presenter was called out of turn");
    if (answer) {
        const std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
        auto result = json::parse_tree(text);
        if (!result || !wire::encode_messaging_answer("request_game_consent", *result))
            fail("a presentation did not write its message");
    } else if (answer.error().status != 400) {
        fail("a refused request was not 400");
    }
    return 0;
}
