// The Player Host's decoders, one family per target (chosen at build time):
// the first byte picks the message, the rest is its body. Any body is read
// or refused; a body read is written and read again to the same bytes; and
// the walk before the generated parser agrees with that parser. The requests'
// target also walks the body of an operation without fields.

#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace {

namespace v1 = vantor::platform::v1;
using vantor::proto::Bytes;
using vantor::proto::DecodeError;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "platform_messages_fuzz: %s\n", what);
    std::abort();
}

template <typename M, auto decoder>
void decode_encode_decode(Bytes body) {
    auto read = decoder(body);
    M plain;
    const bool parsed = plain.ParseFromArray(body.data(), static_cast<int>(body.size()));
    if (!read) {
        check(read.error() != DecodeError::unreadable, "the parser refused what the walk let through");
        if (read.error() == DecodeError::invalid_string) check(!parsed, "a string refused that the parser reads");
        return;
    }
    check(parsed, "a body read that the parser refuses");
    plain.DiscardUnknownFields();
    const auto written = vantor::proto::encode(*read);
    check(written == vantor::proto::encode(plain), "the walk changed what the parser reads");
    auto again = decoder(written);
    check(again.has_value(), "a written message does not read back");
    check(vantor::proto::encode(*again) == written, "a written message reads back as another");
}

// An operation whose request has no fields: its body is only walked, and
// a body walked is one the parser of a message without fields reads.
[[maybe_unused]] void walk_without_fields(Bytes body) {
    if (!vantor::proto::scan_fields(body)) return;
    v1::PartyChanged empty;
    check(empty.ParseFromArray(body.data(), static_cast<int>(body.size())), "a body walked that the parser refuses");
}

using Check = void (*)(Bytes);

#define VANTOR_FUZZ_ROW(type, name) &decode_encode_decode<v1::type, &vantor::proto::name>,
// clang-format off
constexpr Check kChecks[] = {
#ifdef VANTOR_FUZZ_REQUESTS
    VANTOR_OPERATION_REQUEST_DECODERS(VANTOR_FUZZ_ROW)
    &walk_without_fields,
#else
    VANTOR_HOST_ANSWER_DECODERS(VANTOR_FUZZ_ROW)
#endif
};
// clang-format on
#undef VANTOR_FUZZ_ROW

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    kChecks[data[0] % std::size(kChecks)](Bytes(data + 1, size - 1));
    return 0;
}
