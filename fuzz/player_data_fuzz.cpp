// Player data records as the platform sends them, through the host's
// operation: what is accepted is re-encoded with a length and a digest that
// match its document, within 65,536 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/core/player_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    using namespace vantor::host;
    core::HostState host(SessionGate("player"), GameBinding{"game-1", "build-1", true, false});
    const core::RawExecutor read = [&](model::UpstreamRequest,
                                       std::uint32_t) -> std::expected<core::RawAnswer, core::UpstreamFailure> {
        return core::RawAnswer{200, std::vector<std::uint8_t>(data, data + size)};
    };
    auto answer = core::player_data_read(host, json::Value(json::Object{}), read);
    if (answer && answer->body.size() > 65536 + 512) {
        std::fprintf(stderr, "player_data_fuzz: answer bound\n");
        std::abort();
    }
    return 0;
}
