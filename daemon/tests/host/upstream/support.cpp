/*
 * Builds a message body from protobuf text format by looking the type up by name at run time, so a
 * test can name a message without including its generated class. An unknown type fails the
 * expectation and yields an empty body instead of a null dereference.
 */
#include "support.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include "platform_protocol/wire.h"

namespace vantor::upstream_test {

std::vector<std::uint8_t> body_from_text(std::string_view type, std::string_view text) {
    namespace pb = google::protobuf;
    // The generated pool finds types whose generated code is linked into the program.
    const auto* descriptor =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName("vantor.platform.v1." + std::string(type));
    EXPECT_NE(descriptor, nullptr) << type;
    if (descriptor == nullptr) return {};
    std::unique_ptr<pb::Message> message(pb::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    EXPECT_TRUE(pb::TextFormat::ParseFromString(std::string(text), message.get())) << type << ": " << text;
    std::string bytes;
    message->SerializeToString(&bytes);
    return {bytes.begin(), bytes.end()};
}

}  // namespace vantor::upstream_test
