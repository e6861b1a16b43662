// What the Player Host reads from a game before any routing: one request's
// bytes, split into reads wherever the input says, and the event feed's
// query. The first byte picks the reader.
//
// A handed-over request must respect every bound; an event-feed query must
// give a cursor of at most 128 visible ASCII bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/channel/routes.h"
#include "host/http/reader.h"

namespace {

namespace http = vantor::host::http;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "host_channel_fuzz: %s\n", what);
    std::abort();
}

// Input after the selector: a split seed byte, then the bytes the game sends.
void read_one(std::span<const std::uint8_t> input) {
    if (input.empty()) return;
    std::uint8_t seed = input[0];
    const auto bytes = input.subspan(1);
    std::size_t given = 0;
    auto outcome = http::read_request(
        [&](std::span<std::uint8_t> buffer) -> vantor::platform::IoResult<std::size_t> {
            seed = static_cast<std::uint8_t>(seed * 37 + 11);
            const std::size_t split = 1 + seed % 97;
            const auto n = std::min({buffer.size(), split, bytes.size() - given});
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(given), n, buffer.begin());
            given += n;
            return n;
        },
        {});
    const int ends =
        int(outcome.request.has_value()) + int(outcome.refusal.has_value()) + int(outcome.dropped.has_value());
    check(ends == 1, "not exactly one ending");
    if (!outcome.request) return;
    const auto& request = *outcome.request;
    check(request.method.size() <= http::kMaxMethod, "method past its bound");
    check(request.path.size() <= http::kMaxPath && request.path.starts_with('/'), "path out of bounds");
    check(request.headers.size() <= http::kMaxFields, "too many fields");
    check(!request.headers.contains("transfer-encoding"), "transfer encoding handed over");
    check(request.body.size() <= http::body_bound(request.path), "body past its bound");
    check(request.bytes_read == given, "bytes read miscounted");
    for (const auto& [name, values] : request.headers) {
        check(name.size() <= http::kMaxFieldName, "name past its bound");
        check(std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }), "name not lower-cased");
        for (const auto& value : values) check(value.size() <= http::kMaxFieldValue, "value past its bound");
    }
}

void events_query(std::span<const std::uint8_t> input) {
    const std::string_view path(reinterpret_cast<const char*>(input.data()), input.size());
    const auto query = vantor::host::channel::parse_events_route(path);
    if (!query) return;
    check(path.starts_with("/v1/events"), "another route read as the feed");
    check(query->after.size() <= 128, "cursor past its bound");
    check(std::ranges::all_of(query->after, [](char c) { return c >= 0x21 && c <= 0x7E; }), "cursor not visible");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0)
        read_one(rest);
    else
        events_query(rest);
    return 0;
}
