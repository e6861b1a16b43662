// The messaging request builder and its recogniser on one input: the first
// byte picks the operation, the next byte how many bytes of idempotency key
// follow, and the rest is the game's request as JSON. Whatever the builder
// makes, the recogniser accepts; the recogniser also judges the same input
// taken as a finished request, and never crashes on it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/messaging/operations.h"
#include "json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 2) return 0;
    static constexpr std::array<std::string_view, 6> kOperations{"friends_page",       "conversations_page",
                                                                 "messages_page",      "send_message",
                                                                 "mark_messages_read", "get_game_permissions"};
    const model::GameBinding binding{"game_1", "build_1", false, false};
    const model::UpstreamIdentity identity{binding, "release_1", "windows"};
    const std::string_view operation = kOperations[data[0] % kOperations.size()];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t key_size = std::min<std::size_t>(data[1], rest.size());
    const std::string_view key = rest.substr(0, key_size);
    rest.remove_prefix(key_size);
    auto request = json::parse_tree(rest);
    if (!request) return 0;
    if (auto built = messaging::build_upstream_request(binding, operation, *request, key)) {
        if (!messaging::is_canonical_request(identity, *built)) {
            std::fprintf(stderr, "messaging_requests_fuzz: a built request is not recognised\n");
            std::abort();
        }
    }
    // The same bytes as a finished request: the path from the key bytes, a
    // body from the JSON, under each method.
    for (std::string_view method : {"GET", "POST", "PUT"}) {
        model::UpstreamRequest arbitrary;
        arbitrary.method = std::string(method);
        arbitrary.path = "/v1/games/game_1/" + std::string(key);
        arbitrary.body = *request;
        arbitrary.idempotency_key = "k";
        (void)messaging::is_canonical_request(identity, arbitrary);
    }
    return 0;
}
