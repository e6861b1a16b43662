// A program of its own: every block freed while watching is searched for the
// marker, so a player-data record or an inventory page that a launched host
// hands its game leaves none of its bytes in memory that is released, on its
// way from the platform's answer to the game's socket.

#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/socket.h>

#include <cstring>

#include <google/protobuf/unknown_field_set.h>

#include "host/channel/router.h"
#include "host/core/execution.h"
#include "host/core/launch_core.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "tests/support/freed_memory.h"

namespace vantor::host {
namespace {

namespace freed = testing::freed_memory;

constexpr std::string_view kMarker = "private-answer-marker-5e1f0a9c7b3d2e48";

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string player_data_body() {
    platform::v1::PlayerDataRecord record;
    const std::string data = R"({"note":")" + std::string(kMarker) + "\"}";
    record.set_exists(true);
    record.set_revision("3");
    record.set_data_json(data);
    record.set_bytes(data.size());
    const std::vector<std::uint8_t> raw(data.begin(), data.end());
    record.set_sha256(core::sha256_hex(raw));
    record.set_updated_at("2030-01-01T00:00:00Z");
    return record.SerializeAsString();
}

std::string inventory_body() {
    platform::v1::InventoryPage page;
    page.set_schema("vantor.items.inventory.v1");
    page.set_game_id("game-1");
    auto* item = page.add_items();
    item->set_owned_item_id("own-" + std::string(kMarker));
    item->set_definition_id("def-" + std::string(kMarker));
    item->set_quantity(1);
    page.set_as_of_event_sequence(4);
    // A field this build does not know, dropped on the way.
    page.GetReflection()->MutableUnknownFields(&page)->AddLengthDelimited(99, "later-" + std::string(kMarker));
    return page.SerializeAsString();
}

struct Answered {
    int holding = 0;       // freed blocks that still held the marker
    bool carried = false;  // the game's answer did carry it
    std::string status_line;
};

// One operation through the launched host's router onto a socket; what the
// game reads is taken into static storage, which is never freed.
Answered ask(std::string_view name, const std::string& request_body, const std::string& platform_body) {
    auto gate = SessionGate::for_player("usr_1", "Ada");
    EXPECT_TRUE(gate);
    core::MatchmakingServices services;
    services.read_raw = [&platform_body](model::UpstreamRequest,
                                         std::uint32_t) -> std::expected<core::RawAnswer, core::UpstreamFailure> {
        return core::RawAnswer{200, bytes_of(platform_body)};
    };
    auto launched = core::launch_core(*gate, GameBinding{"game-1", "build-1", true, false}, std::move(services));
    HostRequest request;
    request.method = "POST";
    request.path = "/v1/op/" + std::string(name);
    request.body = bytes_of(request_body);
    request.headers["content-type"] = {"application/protobuf"};
    request.headers["idempotency-key"] = {"key-1"};

    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    EXPECT_TRUE(connection);
    Answered out;
    freed::watch(kMarker);
    {
        game::transport::CountingWriter writer(*connection);
        channel::handle_request(writer, request, *gate, *launched);
    }
    out.holding = freed::stop();

    static char received[1 << 16];
    std::size_t got = 0;
    for (ssize_t n;
         got < sizeof received && (n = ::recv(fds[1], received + got, sizeof received - got, MSG_DONTWAIT)) > 0;)
        got += static_cast<std::size_t>(n);
    const std::string_view answer(received, got);
    out.status_line = std::string(answer.substr(0, answer.find("\r\n")));
    out.carried = answer.find(kMarker) != std::string_view::npos;
    sodium_memzero(received, sizeof received);
    ::close(fds[1]);
    return out;
}

TEST(PrivateAnswerWipe, APlayerDataRecordAndAnInventoryPageLeaveNothingInFreedMemory) {
    platform::v1::InventoryPageRequest page_request;
    page_request.set_limit(10);
    struct Case {
        std::string_view name;
        std::string request;
        std::string platform;
    } cases[] = {
        {"player_data_read", "", player_data_body()},
        {"owner_inventory_page", page_request.SerializeAsString(), inventory_body()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answered answered = ask(c.name, c.request, c.platform);
        ASSERT_EQ(answered.status_line, "HTTP/1.1 200 OK");
        EXPECT_TRUE(answered.carried);
        EXPECT_EQ(answered.holding, 0);
    }
}

}  // namespace
}  // namespace vantor::host
