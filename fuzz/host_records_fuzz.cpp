// The Player Host's economy and world channel records, read from the value tree of one input
// as the host reads a game's payload and the platform's answer; the first
// byte picks the record. A record that reads is written and reads back the
// same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "channels/records.h"
#include "economy/checkout.h"
#include "economy/sparks_purchase.h"
#include "json/codec.h"
#include "json/value.h"

namespace {

using namespace vantor;

template <typename T>
void read_tree(std::string_view text) {
    auto tree = json::parse_tree(text);
    if (!tree) return;
    auto record = json::read_value<T>(std::move(*tree), json::kHostWireReading);
    if (!record) return;
    auto again = json::parse_tree(json::to_json(*record));
    auto back = again ? json::read_value<T>(std::move(*again), json::kHostWireReading) : decltype(record){};
    if (!back || !(*back == *record)) {
        std::fprintf(stderr, "host_records_fuzz: a record does not read back as written\n");
        std::abort();
    }
}

bool read_checkout_request_ok(json::Value&& payload) {
    return economy::read_checkout_request(std::move(payload)).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 10) {
    case 0: read_tree<economy::SparksPurchaseRequest>(text); break;
    case 1: read_tree<economy::SparksPurchaseQuote>(text); break;
    case 2: read_tree<economy::SparksPurchaseAcknowledgement>(text); break;
    case 3:
    case 4:
    case 5: {
        // The readers a game's payload and the platform's answer go through.
        auto tree = json::parse_tree(text);
        if (!tree) break;
        if (data[0] % 10 == 3) {
            if (read_checkout_request_ok(std::move(*tree))) read_tree<economy::CheckoutRequest>(text);
        } else if (data[0] % 10 == 4) {
            auto acknowledgement = economy::read_checkout_acknowledgement(std::move(*tree));
            (void)acknowledgement;
        } else {
            auto quote = economy::read_checkout_quote(std::move(*tree));
            (void)quote;
        }
        break;
    }
    case 6: {
        auto tree = json::parse_tree(text);
        if (tree && channels::channel_page_request_from_payload(*tree)) read_tree<channels::PageRequest>(text);
        break;
    }
    case 7: read_tree<channels::Page>(text); break;
    case 8: read_tree<channels::Receipt>(text); break;
    default: {
        auto tree = json::parse_tree(text);
        if (!tree) break;
        auto open = channels::channel_open_from_payload(*tree);
        auto send = channels::channel_send_from_payload(*tree);
        auto handle = channels::channel_handle_from_payload(*tree);
        (void)open;
        (void)send;
        (void)handle;
        break;
    }
    }
    return 0;
}
