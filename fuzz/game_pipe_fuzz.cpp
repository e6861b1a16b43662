// What the game socket reads from outside: a peer's /proc stat text, whose
// session id decides who may connect, and the first bytes of an answer,
// whose status the launch logs. The first byte picks the reader.
//
// The stat reader must give a positive id only when the text after its last
// ')' has a fourth field of digits alone, equal to that field; the status
// must be 0 or the three characters after "HTTP/1.1 " read as a number.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "game/endpoint.h"
#include "game/proc_stat.h"
#include "game/transport.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "game_pipe_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::string_view stat(reinterpret_cast<const char*>(rest.data()), rest.size());
        const auto session = vantor::game::session_from_stat(stat);
        if (session) {
            check(*session > 0, "a session id below 1");
            const std::string digits = std::to_string(*session);
            check(stat.find(digits, stat.rfind(')')) != std::string_view::npos, "a session id not in the text");
        }
        return 0;
    }
    const std::uint64_t written = rest.size();
    const std::uint16_t status = vantor::game::transport::status_from_head(rest, written);
    if (status != 0) {
        check(rest.size() >= 12, "a status from fewer than 12 bytes");
        check(std::string_view(reinterpret_cast<const char*>(rest.data()), 9) == "HTTP/1.1 ",
              "a status without its prefix");
        check(status <= 999, "a status of more than three digits");
    }
    return 0;
}
