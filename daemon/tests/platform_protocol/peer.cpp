// Our side of the peer tests: a message as text format in, our encoding out
// ("encode NAME"), or bytes in, our decoding out as text format ("decode
// NAME"; a refused body prints its kind on standard error and exits 1).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/bootstrap.pb.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/platform_calls.pb.h"
#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/snapshot.pb.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/store.pb.h"
#include "platform_protocol/wire.h"

namespace pb = google::protobuf;
namespace v1 = vantor::platform::v1;

// Naming one message of each family links the family in, so that the pool
// finds every message by name.
const pb::Descriptor* const kFamilies[] = {v1::StorePage::descriptor(),
                                           v1::CheckoutQuote::descriptor(),
                                           v1::HostProblem::descriptor(),
                                           v1::RealtimeServerFrame::descriptor(),
                                           v1::PlayerSnapshotResponse::descriptor(),
                                           v1::InventoryPage::descriptor(),
                                           v1::HostBootstrapResponse::descriptor(),
                                           v1::CheckoutRequest::descriptor(),
                                           v1::HostContractResponse::descriptor(),
                                           v1::SignedLaunchEnvelope::descriptor(),
                                           v1::TicketResponse::descriptor(),
                                           v1::QosCatalogResponse::descriptor(),
                                           v1::FriendsPage::descriptor(),
                                           v1::GamePartySnapshot::descriptor(),
                                           v1::ChannelMessageBody::descriptor(),
                                           v1::PlayerEvent::descriptor(),
                                           v1::RankingResponse::descriptor(),
                                           v1::JoinWorldRequest::descriptor(),
                                           v1::RouterImage::descriptor(),
                                           v1::SparksPurchaseQuote::descriptor()};

// The exit code tells the caller what went wrong: 1 is kept for a body the decoder refuses, while
// 2 covers wrong arguments, an unknown message, text that does not parse and an unknown mode.
// Errors go to standard error, so standard output carries nothing but the result.
int main(int argc, char** argv) {
    (void)kFamilies;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s encode|decode MESSAGE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    // The caller gives the short message name and the package is put in front of it here. The pool
    // knows just the messages linked into this program.
    const auto* type =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string("vantor.platform.v1.") + argv[2]);
    // The lookup gives null for a name the pool does not hold, and the prototype below cannot be
    // made from null.
    if (type == nullptr) {
        std::fprintf(stderr, "no message %s\n", argv[2]);
        return 2;
    }
    // New hands over ownership of a fresh message, while the prototype it is made from stays with
    // the factory.
    std::unique_ptr<pb::Message> message(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
    // Reads the raw stream buffer to its end. Formatted extraction would skip bytes such as 20 and
    // 0a as white space and damage a binary body.
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    if (mode == "encode") {
        // Text that does not parse is a mistake in the test's input, so it gives 2 and not the
        // code of a refused body.
        if (!pb::TextFormat::ParseFromString(input, message.get())) return 2;
        const auto bytes = vantor::proto::encode(*message);
        // Written with its length, because an encoded body may hold NUL bytes. A message with
        // nothing to write gives empty output and still exits 0.
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (mode == "decode") {
        // The table has to belong to the type the message was made from, so both come from the
        // same descriptor.
        auto read =
            vantor::proto::decode_into(vantor::proto::as_bytes(input), vantor::proto::table_of(*type), *message);
        // A refused body prints its kind and nothing of the message, even if some fields were read
        // before the error.
        if (!read) {
            std::fprintf(stderr, "%s\n", std::string(vantor::proto::describe(read.error())).c_str());
            return 1;
        }
        std::string text;
        pb::TextFormat::PrintToString(*message, &text);
        // The text has no line added at its end beyond what the printer wrote, so the caller can
        // parse it back as it stands.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // An unknown mode is noticed here, after the input has been read.
    return 2;
}
