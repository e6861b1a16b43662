// The launch payload's ticket, client address and endpoint host never reach
// a freed block: every block handed back is searched for their markers,
// after a release and after a reading refused part-way.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "host/launch/records.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<int> found{0};
std::atomic<int> blocks{0};

constexpr std::string_view kMarkers[] = {"7f3a9c1e5d8b2f4a", "2b8e4d6a0c9f1e3d", "9d1c7e3b5a2f8e6c"};

void inspect(void* p) {
    if (!p || !watching.load(std::memory_order_relaxed)) return;
    const auto* bytes = static_cast<const char*>(p);
    const std::size_t size = malloc_usable_size(p);
    blocks.fetch_add(1, std::memory_order_relaxed);
    for (auto marker : kMarkers) {
        if (memmem(bytes, size, marker.data(), marker.size())) found.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

void operator delete(void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    inspect(p);
    std::free(p);
}

namespace vantor::launch {
namespace {

// The markers sit in static text: only what the reader builds is freed.
constexpr std::string_view kPayload =
    R"({"v":2,"type":"vantor.launch.v2","aud":"lanternmoor-runtime","receiptId":"rc1","principal":{"userId":"u1"},)"
    R"("game":{"gameId":"g1","gameSlug":"moor"},"allocation":{"buildId":"b1","releaseId":"r1","worldId":"w1",)"
    R"("sessionId":"s1","connectionGeneration":3,"endpoint":{"host":"host-2b8e4d6a0c9f1e3d.example","port":443}},)"
    R"("joinGrant":{"ticket":"ticket-7f3a9c1e5d8b2f4a-with-\u0041n-escape"},)"
    R"("clientArtifact":{"uri":"https://cdn.example/9d1c7e3b5a2f8e6c/client.zip","sha256":"ab"},)"
    R"("issuedAt":1000,"expiresAt":2000})";

struct Watch {
    Watch() {
        found = 0;
        blocks = 0;
        watching = true;
    }
    ~Watch() { watching = false; }
};

TEST(LaunchPayloadWipe, ReleasedPayloadsLeaveNoSecretInFreedMemory) {
    int freed = 0;
    {
        Watch watch;
        {
            auto payload = parse_launch_payload(kPayload);
            ASSERT_TRUE(payload);
            LaunchPayload moved = std::move(*payload);
            EXPECT_NE(moved.join_grant.ticket.view().find("7f3a9c1e5d8b2f4a"), std::string_view::npos);
        }
        freed = blocks.load();
        EXPECT_EQ(found.load(), 0);
    }
    EXPECT_GT(freed, 0);  // the watch did see the payload's blocks go
}

TEST(LaunchPayloadWipe, RefusalsPartWayWipeWhatWasRead) {
    const std::string_view endings[] = {
        R"("issuedAt":1000,"expiresAt":"late"})",  // everything secret read, then refused
        R"("issuedAt":1000,"expiresAt":2000,"x":1})",
        R"("issuedAt":1000,"expiresAt":2000} [])",
    };
    const std::size_t keep = kPayload.find(R"("issuedAt")");
    for (auto ending : endings) {
        // Built before watching: this text holds the markers itself.
        static char text[2048];
        std::memcpy(text, kPayload.data(), keep);
        std::memcpy(text + keep, ending.data(), ending.size());
        const std::string_view input(text, keep + ending.size());
        Watch watch;
        EXPECT_FALSE(parse_launch_payload(input));
        EXPECT_EQ(found.load(), 0) << ending;
    }
    // Refused inside the artifact, after its address.
    static char text[2048];
    const std::string_view artifact_end = R"(","sha256":"ab"})";
    const std::size_t at = kPayload.find(artifact_end);
    std::memcpy(text, kPayload.data(), at);
    const std::string_view bad = R"(","sha256":5}})";
    std::memcpy(text + at, bad.data(), bad.size());
    Watch watch;
    EXPECT_FALSE(parse_launch_payload(std::string_view(text, at + bad.size())));
    EXPECT_EQ(found.load(), 0);
}

}  // namespace
}  // namespace vantor::launch
