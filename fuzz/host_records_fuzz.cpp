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
    auto record = json::read_value<T>(std::move(*tree));
    if (!record) return;
    auto again = json::parse_tree(json::to_json(*record));
    auto back = again ? json::read_value<T>(std::move(*again)) : decltype(record){};
    if (!back || !(*back == *record)) {
        std::fprintf(stderr, "host_records_fuzz: a record does not read back as written\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 10) {
    case 0: read_tree<economy::SparksPurchaseRequest>(text); break;
    case 1: read_tree<economy::SparksPurchaseQuote>(text); break;
    default: read_tree<economy::SparksPurchaseAcknowledgement>(text); break;
    }
    return 0;
}
