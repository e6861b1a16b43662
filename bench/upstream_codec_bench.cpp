// The Player Host's upstream codec beside the generated code alone, in the
// same run: the router road of a 4,194,304-byte reference image (the game's
// message read into its payload, the upstream request prepared and checked,
// the platform's body encoded) against parsing and re-serialising the same
// message; and a 100-friend page decoded into its JSON answer against
// ParseFromArray of the same body. Each also counts the payload copies live
// at its peak (the input counts as one). Ratios (ours / anchor) follow the
// table.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/router/router.h"
#include "host/upstream_wire/upstream_wire.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/router.pb.h"
#include "ratio_reporter.h"

namespace bench {
// Constant-initialised, so both counters are ready even for allocations made by other static
// initialisers before main. They are atomic because any thread may allocate.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Counts what malloc really set aside, not what was asked for. uncounted can then ask for the same
// figure from the pointer alone, with no size stored beside the block: a request for 100 bytes
// that gets 104 usable ones adds 104 and later takes off 104. A size of zero becomes 1 because
// malloc(0) may return null, which operator new must not.
void* counted(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the block's size is added once more to
    // get the new total.
    const std::size_t now =
        live_bytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`, and the loop ends once the stored peak is at least `now`.
    // With a peak of 900 and `now` at 1,000, another thread storing 1,100 first ends the loop
    // without a write, so the peak never drops here.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return block;
}

void uncounted(void* block) noexcept {
    if (block == nullptr) return;
    // The size has to be read before the block is freed.
    live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}
}  // namespace bench

// These replace the global operators for the whole program, so they must stand outside the
// namespace. Every form that allocates through counted needs its delete to go through uncounted,
// or the live total would drift. The sized deletes ignore their size, as the block itself tells
// it. Direct malloc calls are not counted.
void* operator new(std::size_t size) { return bench::counted(size); }
void* operator new[](std::size_t size) { return bench::counted(size); }
void operator delete(void* block) noexcept { bench::uncounted(block); }
void operator delete[](void* block) noexcept { bench::uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { bench::uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { bench::uncounted(block); }

namespace bench {
namespace v1 = vantor::platform::v1;

constexpr std::size_t kReferenceBytes = 4194304;

std::vector<std::uint8_t> image_request_body() {
    v1::RouterImageRequest request;
    request.set_request_id("req_image_0001");
    request.set_prompt("a lantern on a moor at dusk");
    std::string image(kReferenceBytes, '\0');
    // A fixed pattern instead of zeros, the same on every run: byte 0 is 0 and byte 1 is
    // (2654435761 >> 13) cut to its low 8 bits, which is 187.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 2654435761u) >> 13);
    request.set_reference_image(std::move(image));
    request.set_reference_mime_type("image/png");
    // The buffer is sized from the message itself, so the serialised bytes fill it exactly. It is
    // a little larger than the image because of the other fields and the field headers.
    std::vector<std::uint8_t> bytes(request.ByteSizeLong());
    request.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> friends_page_body() {
    v1::FriendsPage page;
    for (int i = 0; i < 100; ++i) {
        auto& f = *page.add_items();
        f.set_player_id("player_" + std::to_string(100000 + i));
        f.set_display_name("Friend number " + std::to_string(i));
        // Every third friend, 34 of the 100, has no handle, so the page holds items both with and
        // without the field.
        if (i % 3) f.set_handle("handle_" + std::to_string(i));
        // Cycles through the values 1 to 4 and never sets 0.
        f.set_status(static_cast<v1::FriendStatus>(1 + i % 4));
    }
    page.set_next_cursor("cursor_0000000000000002");
    std::vector<std::uint8_t> bytes(page.ByteSizeLong());
    page.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Payload copies live at the peak of one call of `work`, the input included.
template <typename Work>
double copies_at_peak(std::size_t payload, Work&& work) {
    const std::size_t before = live_bytes.load();
    // The peak is reset to what is live now, so earlier and higher peaks, such as those from
    // building the fixtures, do not count. The input is already part of `before`, which is why 1.0
    // is added below: with a 4 MiB payload and 8 MiB more at the peak, the result is 1 + 8/4 = 3.
    peak_bytes.store(before);
    work();
    return 1.0 + static_cast<double>(peak_bytes.load() - before) / static_cast<double>(payload);
}

void router_image_road(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    // One full pass, with every intermediate result owned by the lambda's scope and freed at its
    // end, so passes do not pile up memory. The same lambda serves the counting and the timing.
    const auto road = [&] {
        auto payload = vantor::router::payload_from_protobuf("request_router_image", body);
        auto request = vantor::router::prepare_request("request_router_image", *payload);
        request->path = *vantor::router::game_scoped_path(request->path, "game_1");
        auto encoded = vantor::upstream_wire::encode_request_body(*request);
        // The encoded body must be as long as the one that came in, so a field lost or added on
        // the way normally shows as a different length and ends the program.
        if (!encoded || encoded->bytes.size() != body.size()) std::abort();
        benchmark::DoNotOptimize(encoded);
    };
    // Counted in a separate call before the timed loop. The counting operators stay active during
    // the loop as well, for the road and its anchor alike.
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), road);
    for (auto _ : state) road();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void anchor_parse_serialize_image(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    const auto pass = [&] {
        v1::RouterImageRequest request;
        request.ParseFromArray(body.data(), static_cast<int>(body.size()));
        // A new string in each pass, so the anchor pays for its output buffer every time.
        std::string out;
        request.SerializeToString(&out);
        benchmark::DoNotOptimize(out);
    };
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), pass);
    for (auto _ : state) pass();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void decode_friends_page(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    vantor::model::UpstreamRequest request;
    // Only the path is filled in; the decoder gets it together with the status and the body. It is
    // set once, outside the timed work.
    request.path = "/v1/games/game_1/player-friends";
    const auto decode = [&] {
        auto answer = vantor::upstream_wire::decode_response(request, 200, body);
        if (!answer) std::abort();
        benchmark::DoNotOptimize(answer);
    };
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), decode);
    for (auto _ : state) decode();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void anchor_parse_friends_page(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    const auto parse = [&] {
        v1::FriendsPage page;
        page.ParseFromArray(body.data(), static_cast<int>(body.size()));
        // Keeps the compiler from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(page);
    };
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), parse);
    for (auto _ : state) parse();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

}  // namespace bench

int main(int argc, char** argv) {
    if (!bench::initialize_interleaved(argc, argv)) return 1;

    // Each body is built before the run starts, so its memory belongs to the baseline of
    // copies_at_peak and not to the measured growth.
    const auto image = bench::image_request_body();
    benchmark::RegisterBenchmark("router_image_road_4096k", bench::router_image_road, image)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_serialize_image_4096k", bench::anchor_parse_serialize_image, image)
        ->Unit(benchmark::kMicrosecond);
    const auto friends = bench::friends_page_body();
    benchmark::RegisterBenchmark("decode_friends_page_100", bench::decode_friends_page, friends)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_friends_page_100", bench::anchor_parse_friends_page, friends)
        ->Unit(benchmark::kMicrosecond);

    // The names must match the registrations above, ours first and its anchor second.
    return bench::run_registered_with_ratios({{"router_image_road_4096k", "anchor_parse_serialize_image_4096k"},
                                              {"decode_friends_page_100", "anchor_parse_friends_page_100"}});
}
