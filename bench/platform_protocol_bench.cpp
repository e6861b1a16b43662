// A 50-item store page read through our decoder (the walk, then the
// generated parser) against the generated parser alone, on the same bytes in
// the same run; and the router's image messages, the largest bodies a game
// and its Player Host exchange: a 4,718,592-byte RouterImageRequest read, and
// a 6,291,456-byte RouterImage written, each against the plain generated
// call. The ratios (ours / anchor) are printed after the table. Each image
// benchmark also counts the payload copies live at its peak (the body or
// message it starts from included), from the allocations of one call.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include "ratio_reporter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform_protocol/decoders.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/store.pb.h"

// Every allocation of the program is counted, so that one call's peak of
// live bytes can be read.
namespace bench {
// Sum of the usable sizes of blocks handed out and not yet freed. Relaxed order is enough here and
// below, since the counters guard no other data and only their own totals matter.
std::atomic<std::size_t> live_bytes{0};
// Highest value `live_bytes` has reached since `copies_at_peak` last reset it; between resets it
// never goes down.
std::atomic<std::size_t> peak_bytes{0};

// Allocates with malloc and books the block at its usable size, which can exceed `size`.
// `uncounted` can ask the allocator for that same figure again, so no header with the size has to
// be stored in the block.
void* counted(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhausted memory, while
    // operator new must give a real pointer even for zero bytes.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the block's size is added once more to
    // get the total that includes it.
    const std::size_t now =
        live_bytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
    // Raises the peak without a lock. A failed exchange reloads `peak` with the current value, so
    // the loop ends either when `now` is stored or when another thread has already recorded
    // something as high.
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return block;
}

// Takes back exactly what `counted` added. The size must be read before the free, as the block may
// not be touched afterwards; null is let through because deleting a null pointer is legal.
void uncounted(void* block) noexcept {
    if (block == nullptr) return;
    live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}
}  // namespace bench

// These replace the global operators for the whole program, libraries' C++ allocations included.
// New and delete have to be replaced together: a block that came from `counted` must go back
// through `uncounted`, or the live total drifts.
void* operator new(std::size_t size) { return bench::counted(size); }
void* operator new[](std::size_t size) { return bench::counted(size); }
// `counted` reports failure by throwing, and an exception leaving a noexcept function would end
// the process, so it is turned into the null that nothrow callers test for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench::counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return bench::counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { bench::uncounted(block); }
void operator delete[](void* block) noexcept { bench::uncounted(block); }
// The size passed in is ignored: it is the requested size, and subtracting it would leave the
// allocator's rounding behind in `live_bytes`.
void operator delete(void* block, std::size_t) noexcept { bench::uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { bench::uncounted(block); }

namespace bench {

namespace v1 = vantor::platform::v1;

// Number 0 is the icon and every other number a screenshot. For id "item_100000" and n = 0 the
// asset id becomes "asset_item_100000_0".
void fill_media(v1::StoreMedia& media, const std::string& id, int n) {
    media.set_asset_id("asset_" + id + "_" + std::to_string(n));
    media.set_kind(n == 0 ? "icon" : "screenshot");
    media.set_url("https://cdn.vantor.example/games/moonrise/items/" + id + "/" + std::to_string(n) + ".webp");
    media.set_expires_at("2026-12-31T23:59:59Z");
    // The variants travel as JSON text inside one string field, so to the generated parser they
    // are plain bytes and not nested messages.
    media.set_variants(R"({"64":"https://cdn.vantor.example/v/)" + id +
                       R"(-64.webp","256":"https://cdn.vantor.example/v/)" + id +
                       R"(-256.webp","1024":"https://cdn.vantor.example/v/)" + id + R"(-1024.webp"})");
}

// What the store service answers for 50 items with background colours,
// picture variants and bundles included.
std::vector<std::uint8_t> store_page_50() {
    v1::StorePage page;
    for (int i = 0; i < 50; ++i) {
        // Counting from 100000 keeps every id the same length; the sections and bundles below
        // rebuild the same ids to refer to these items.
        const std::string id = "item_" + std::to_string(100000 + i);
        v1::StoreItem& item = *page.add_items();
        item.set_item_id(id);
        item.set_game_id("game_01hzq8m3k7v2x9c4b6n5t1r0we");
        item.set_name("Moonrise relic no. " + std::to_string(i));
        item.set_description(
            "A relic recovered from the ruins of the eastern keep; it glows faintly at dawn and hums "
            "when a storm approaches.");
        item.set_background_color("#1a2b3c");
        for (const char* tag : {"relic", "cosmetic", "limited"}) item.mutable_tags()->add_values(tag);
        for (int m = 0; m < 2; ++m) fill_media(*item.add_media(), id, m);
        v1::StorePrice& price = *item.mutable_price();
        price.set_sparks_amount(120 + static_cast<std::uint64_t>(i));
        price.set_zone_id("zone_eu");
        price.set_offer_id("offer_" + id);
        // Ten of the 50 items (0, 5, ... 45) are on sale, so the page holds prices both with and
        // without these two fields. Their amounts run from 120 to 165, below the list price of
        // 200.
        if (i % 5 == 0) {
            price.set_list_sparks_amount(200);
            price.set_sale_ends_at("2026-12-24T00:00:00Z");
        }
        item.set_slug("moonrise-relic-" + std::to_string(i));
    }
    page.set_next_cursor("eyJvZmZzZXQiOjUwLCJzZWVkIjoiYWJjIn0");
    for (int s = 0; s < 3; ++s) {
        v1::StoreSection& section = *page.add_sections();
        section.set_key("section_" + std::to_string(s));
        section.set_name("Section " + std::to_string(s));
        // Deals the items out in steps of three: section 0 gets 0, 3, ... 48 (17 ids), section 1
        // gets 17 and section 2 gets 16, so each item is in exactly one section.
        for (int i = s; i < 50; i += 3) section.add_item_ids("item_" + std::to_string(100000 + i));
    }
    for (int b = 0; b < 2; ++b) {
        v1::StoreBundle& bundle = *page.add_bundles();
        bundle.set_key("bundle_" + std::to_string(b));
        bundle.set_version("7");
        bundle.set_name("Relic bundle " + std::to_string(b));
        bundle.set_description("Five relics for the price of four.");
        // Both bundles hold the first five items of the page, item_100000 to item_100004, each
        // with an icon only.
        for (int c = 0; c < 5; ++c) {
            v1::StoreBundleContent& content = *bundle.add_contents();
            content.set_item_id("item_" + std::to_string(100000 + c));
            content.set_name("Relic " + std::to_string(c));
            content.set_quantity(1);
            fill_media(*content.add_media(), content.item_id(), 0);
        }
        bundle.mutable_price()->set_sparks_amount(480);
        bundle.mutable_price()->set_zone_id("zone_eu");
        bundle.set_available_until("2027-01-01T00:00:00Z");
    }
    std::vector<std::uint8_t> bytes(page.ByteSizeLong());
    page.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

void decode_store_page(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        auto page = vantor::proto::decode_store_page(bytes);
        if (!page) state.SkipWithError("the page did not decode");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The message is built and destroyed inside the loop, so its allocations and their release are
// part of the time, rather than being saved by reusing one message.
void anchor_parse_from_array(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        v1::StorePage page;
        if (!page.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            state.SkipWithError("the page did not parse");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// 4608 KiB and 6144 KiB, the figures in the benchmark names. They are sizes of the whole encoded
// message, not of the picture inside it.
constexpr std::size_t kImageRequestBytes = 4'718'592;
constexpr std::size_t kImageBytes = 6'291'456;

// Grows the bulk field until the message's encoding is exactly `total` bytes
// (the length prefix of the bulk takes a few bytes of its own).
template <typename M>
void fill_to(M& message, std::string* bulk, std::size_t total) {
    // Starting with `total` bulk bytes overshoots by whatever the other fields, the tag and the
    // length prefix take; the loop then cuts off that excess. With 150 bytes of overhead the
    // encoding is total + 150, and the bulk shrinks to total - 150. Should the prefix itself get
    // shorter, the result can end below `total`, which is why main checks the sizes. `bulk` must
    // belong to `message`, and `total` must exceed the overhead.
    bulk->assign(total, '\x5a');
    while (message.ByteSizeLong() > total) bulk->resize(bulk->size() - (message.ByteSizeLong() - total));
}

std::vector<std::uint8_t> image_request_body() {
    v1::RouterImageRequest request;
    request.set_request_id("req_01hzq8m3k7v2x9c4b6n5t1r0we");
    request.set_prompt("The eastern keep at dawn, its relic glowing faintly, in the style of the reference");
    request.set_size("1024x1024");
    request.set_reference_mime_type("image/png");
    // Has to come after the other setters: a field set later would lengthen the encoding past the
    // exact size.
    fill_to(request, request.mutable_reference_image(), kImageRequestBytes);
    std::vector<std::uint8_t> bytes(request.ByteSizeLong());
    request.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

v1::RouterImage image_answer() {
    v1::RouterImage image;
    image.set_request_id("req_01hzq8m3k7v2x9c4b6n5t1r0we");
    image.set_mime_type("image/png");
    image.mutable_usage()->set_images(1);
    image.mutable_usage()->set_input_tokens(42);
    fill_to(image, image.mutable_image(), kImageBytes);
    return image;
}

// Payload copies live at the peak of one call of `work`, counting the one
// the call starts from.
template <typename Work>
double copies_at_peak(std::size_t payload, Work&& work) {
    // Resetting the peak to the current total makes the difference below the extra memory of this
    // call alone, and it cannot go negative because the peak only rises from there. If `work`
    // holds one more 4,718,592-byte copy of a payload that size, the result is 1 + 1 = 2. Copies
    // that are freed before the next is made count once. Allocations by other threads during the
    // call would be included, and `payload` must not be zero.
    const std::size_t before = live_bytes.load();
    peak_bytes.store(before);
    work();
    return 1.0 + static_cast<double>(peak_bytes.load() - before) / static_cast<double>(payload);
}

void decode_router_image_request(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    // Measured in one call ahead of the loop, so reading the peak adds nothing to the timed
    // iterations.
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), [&] {
        auto request = vantor::proto::decode_router_image_request(body);
        benchmark::DoNotOptimize(request);
    });
    for (auto _ : state) {
        auto request = vantor::proto::decode_router_image_request(body);
        if (!request) state.SkipWithError("the request did not decode");
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void anchor_parse_router_image_request(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    // One lambda serves both the copy count and the timed loop, so the two figures describe the
    // same work.
    const auto parse = [&] {
        v1::RouterImageRequest request;
        if (!request.ParseFromArray(body.data(), static_cast<int>(body.size())))
            state.SkipWithError("the request did not parse");
        benchmark::DoNotOptimize(request);
    };
    state.counters["payload_copies_at_peak"] = copies_at_peak(body.size(), parse);
    for (auto _ : state) parse();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void encode_router_image(benchmark::State& state, const v1::RouterImage& image) {
    // The encoded size serves as the unit for counting copies; the message itself holds nearly as
    // much, almost all of it in the image field.
    const std::size_t size = image.ByteSizeLong();
    state.counters["payload_copies_at_peak"] = copies_at_peak(size, [&] {
        auto bytes = vantor::proto::encode_router_image(image);
        benchmark::DoNotOptimize(bytes);
    });
    for (auto _ : state) {
        auto bytes = vantor::proto::encode_router_image(image);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void anchor_serialize_router_image(benchmark::State& state, const v1::RouterImage& image) {
    const auto serialize = [&] {
        // The vector zeroes its bytes before they are overwritten, and that pass is part of the
        // anchor's time.
        std::vector<std::uint8_t> bytes(image.ByteSizeLong());
        image.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
    };
    const std::size_t size = image.ByteSizeLong();
    state.counters["payload_copies_at_peak"] = copies_at_peak(size, serialize);
    for (auto _ : state) serialize();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace bench

int main(int argc, char** argv) {
    if (!bench::initialize_interleaved(argc, argv)) return 1;

    const std::vector<std::uint8_t> page = bench::store_page_50();
    benchmark::RegisterBenchmark("decode_store_page_50", bench::decode_store_page, page)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_from_array_50", bench::anchor_parse_from_array, page)
        ->Unit(benchmark::kMicrosecond);
    const std::vector<std::uint8_t> request = bench::image_request_body();
    // The benchmark names and the copy counts rely on the exact size, so a body that `fill_to`
    // could not bring to it ends the program before anything runs.
    if (request.size() != bench::kImageRequestBytes) return 1;
    benchmark::RegisterBenchmark("decode_router_image_request_4608k", bench::decode_router_image_request, request)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_router_image_request_4608k", bench::anchor_parse_router_image_request,
                                 request)
        ->Unit(benchmark::kMicrosecond);
    const vantor::platform::v1::RouterImage image = bench::image_answer();
    if (image.ByteSizeLong() != bench::kImageBytes) return 1;
    benchmark::RegisterBenchmark("encode_router_image_6144k", bench::encode_router_image, image)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_serialize_router_image_6144k", bench::anchor_serialize_router_image, image)
        ->Unit(benchmark::kMicrosecond);

    // Each pair is ours first, then its anchor, and the strings must match the registered names
    // above; rename them together.
    return bench::run_registered_with_ratios(
        {{"decode_store_page_50", "anchor_parse_from_array_50"},
         {"decode_router_image_request_4608k", "anchor_parse_router_image_request_4608k"},
         {"encode_router_image_6144k", "anchor_serialize_router_image_6144k"}});
}
