/*
 * Computes the values that opening and renewing a player-events stream need, and frames events for
 * the game. An API base becomes the WebSocket address, an authorisation answer becomes a
 * capability with its renewal delay, and an encoded event gets its length in front. The functions
 * share no state and do not call one another. A base or an answer that fails a check comes back as
 * none, without a reason.
 */
#include "game/events/rules.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "json/value.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/realtime.pb.h"
#include "text/url.h"

namespace vantor::game::events {

Deadlines stream_deadlines() {
    Deadlines deadlines;
#if defined(VANTOR_PLATFORM_OVERRIDE)
    const char* path = std::getenv("VANTOR_PLATFORM_ENDPOINTS");
    if (!path || !*path) return deadlines;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::parse_tree(text.str());
    const json::Value* scale =
        value && value->kind() == json::Kind::object ? value->find("player_events_time_scale") : nullptr;
    if (!scale || scale->kind() != json::Kind::number) return deadlines;
    const double factor = std::strtod(scale->as_number().text.c_str(), nullptr);
    if (!(factor > 0 && factor <= 1)) return deadlines;
    // A factor of 0.01 makes the 15 s silence 150 ms and the 5 s ping 50 ms. The floor of 1 ms
    // keeps a tiny factor from giving a wait of zero.
    for (auto* wait : {&deadlines.silence, &deadlines.ping, &deadlines.connect, &deadlines.send}) {
        *wait =
            std::max(std::chrono::nanoseconds(std::chrono::milliseconds(1)),
                     std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(wait->count()) * factor)));
    }
#endif
    return deadlines;
}

std::optional<std::string> websocket_url(std::string_view api_base) {
    auto url = text::parse_url(api_base);
    if (!url || url->scheme != "https" || !url->host || url->host->empty()) return std::nullopt;
    std::string out = "wss://";
    if (!url->username.empty() || !url->password.empty()) return std::nullopt;
    out += *url->host;
    if (url->port) out += ":" + std::to_string(*url->port);
    out += "/v1/realtime";
    return out;
}

std::vector<std::string> topics(bool party, bool consent, bool messaging) {
    std::vector<std::string> out{"join.status", "account.rating_committed.v1", "inventory.changed", "purchase.status",
                                 "session.leave_completed"};
    if (party) out.emplace_back("party.changed");
    if (consent) out.emplace_back("friends.changed");
    if (messaging) out.emplace_back("dm.changed");
    return out;
}

std::string new_runtime_epoch() {
    std::array<unsigned char, 32> seed{};
    randombytes_buf(seed.data(), seed.size());
    // 32 bytes make 43 base64 characters without padding, and the encoder adds the NUL that ends
    // the string built below.
    std::array<char, 64> text{};
    sodium_bin2base64(text.data(), text.size(), seed.data(), seed.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(seed.data(), seed.size());
    return "desktop_" + std::string(text.data());
}

std::optional<Grant> read_authorization(std::span<const std::uint8_t> answer, const json::DateTime& now) {
    auto decoded = proto::decode_realtime_authorize_response(answer);
    if (!decoded) return std::nullopt;
    // Zeroes the decoded capability on every return below. The grant's `SecretText` is built
    // before this runs, and since `wipe` is declared after `decoded`, the message still exists
    // when it does.
    struct Wipe {
        platform::v1::RealtimeAuthorizeResponse& message;
        ~Wipe() {
            std::string* held = message.mutable_capability();
            sodium_memzero(held->data(), held->size());
        }
    } wipe{*decoded};
    const std::string& capability = decoded->capability();
    if (capability.empty() || capability.size() > kCapabilityLimit) return std::nullopt;
    if (decoded->subprotocol() != kSubprotocol) return std::nullopt;
    const auto expires = json::DateTime::parse_rfc3339(decoded->expires_at());
    if (!expires) return std::nullopt;
    // The remaining lifetime as whole seconds and the nanoseconds past them.
    std::int64_t seconds = expires->unix_seconds() - now.unix_seconds();
    std::int64_t nanos = static_cast<std::int64_t>(expires->nanoseconds()) - now.nanoseconds();
    // Borrows a second so that `nanos` is not negative: 10.2 s less 8.9 s gives 2 s and
    // -700,000,000 ns, which becomes 1 s and 300,000,000 ns.
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --seconds;
    }
    if (seconds < 1) return std::nullopt;
    // `seconds / 2` drops the half of an odd second, so it is added here: 1.3 s left gives
    // 150,000,000 + 500,000,000 ns, a renewal after 0.65 s.
    const std::int64_t half_nanos = nanos / 2 + (seconds % 2 == 1 ? 500'000'000 : 0);
    return Grant{.capability = json::SecretText(capability),
                 .renew_in = std::chrono::seconds(seconds / 2) + std::chrono::nanoseconds(half_nanos)};
}

std::vector<std::uint8_t> length_prefixed(std::span<const std::uint8_t> event) {
    std::vector<std::uint8_t> out;
    out.reserve(event.size() + 10);
    std::uint64_t left = event.size();
    // Seven bits a byte, lowest first, with the high bit set while more follow: a length of 300
    // gives 0xAC 0x02. A length of 0 still gives one byte.
    while (left >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(left | 0x80));
        left >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(left));
    out.insert(out.end(), event.begin(), event.end());
    return out;
}

}  // namespace vantor::game::events
