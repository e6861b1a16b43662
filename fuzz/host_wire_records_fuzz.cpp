// The Player Host's wire records read from the value tree of one input, the
// first byte picking the record: store items and pages, the player snapshot,
// parties, world-channel bodies, messaging and permission records, the Sparks
// purchase bodies and statuses. A read gives the whole record or an error,
// and reading the same tree again gives the same outcome.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "channels/records.h"
#include "economy/sparks_purchase.h"
#include "host/messaging/records.h"
#include "host/model/player_snapshot.h"
#include "host/model/store_items.h"
#include "host/party/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace {

using namespace vantor;

template <typename T>
void read_twice(const json::Value& tree) {
    auto first = json::read_value<T>(json::Value(tree), json::kHostWireReading);
    auto second = json::read_value<T>(json::Value(tree), json::kHostWireReading);
    const bool same = first.has_value() == second.has_value() &&
                      (first ? *first == *second : first.error().message == second.error().message);
    if (!same) {
        std::fprintf(stderr, "host_wire_records_fuzz: one tree read two ways\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto tree = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!tree) return 0;
    switch (data[0] % 20) {
    case 0: read_twice<economy::Page>(*tree); break;
    case 1: read_twice<model::CatalogPage>(*tree); break;
    case 2: read_twice<model::Item>(*tree); break;
    case 3: read_twice<model::PlayerSnapshot>(*tree); break;
    case 4: read_twice<model::PlayerJoinStatus>(*tree); break;
    case 5: read_twice<model::CheckoutStatus>(*tree); break;
    case 6: read_twice<model::SparksPurchaseStatus>(*tree); break;
    case 7: read_twice<party::Snapshot>(*tree); break;
    case 8: read_twice<channels::Body>(*tree); break;
    case 9: read_twice<messaging::Page<messaging::Friend>>(*tree); break;
    case 10: read_twice<messaging::Page<messaging::Conversation>>(*tree); break;
    case 11: read_twice<messaging::Page<messaging::DirectMessage>>(*tree); break;
    case 12: read_twice<messaging::HistoryRequest>(*tree); break;
    case 13: read_twice<messaging::PageRequest>(*tree); break;
    case 14: read_twice<messaging::GamePermissions>(*tree); break;
    case 15: read_twice<messaging::ConsentRequest>(*tree); break;
    case 16: read_twice<model::SnapshotResponse>(*tree); break;
    case 17: read_twice<player_projection::Page>(*tree); break;
    case 18: read_twice<economy::SparksPurchaseApproval>(*tree); break;
    default: read_twice<economy::SparksPurchaseAppleTransaction>(*tree); break;
    }
    return 0;
}
