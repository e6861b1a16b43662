// One decoder of the platform protocol (chosen at build time): any body is
// read or refused; a body read is written and read again to the same bytes;
// and the walk before the generated parser agrees with that parser, refusing
// nothing it reads bar what the rules refuse.

#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/snapshot.pb.h"
#include "platform_protocol/store.pb.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "platform_protocol_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantor::proto::DecodeError;
    const vantor::proto::Bytes body(data, size);
    auto read = vantor::proto::VANTOR_FUZZ_DECODER(body);
    vantor::platform::v1::VANTOR_FUZZ_MESSAGE plain;
    const bool parsed = plain.ParseFromArray(data, static_cast<int>(size));
    if (!read) {
        check(read.error() != DecodeError::unreadable, "the parser refused what the walk let through");
        if (read.error() == DecodeError::invalid_string) check(!parsed, "a string refused that the parser reads");
        return 0;
    }
    check(parsed, "a body read that the parser refuses");
    plain.DiscardUnknownFields();
    const auto written = vantor::proto::encode(*read);
    check(written == vantor::proto::encode(plain), "the walk changed what the parser reads");
    auto again = vantor::proto::VANTOR_FUZZ_DECODER(written);
    check(again.has_value(), "a written message does not read back");
    check(vantor::proto::encode(*again) == written, "a written message reads back as another");
    return 0;
}
