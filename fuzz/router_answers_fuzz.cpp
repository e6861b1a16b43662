// The AI character service's answers: the first byte picks the operation,
// the rest is the answer as JSON. A read answer is written so that it reads
// back as the same answer, and its message for the game decodes to the
// same response object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/router/records.h"
#include "host/router/router.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    static constexpr std::array<std::string_view, 6> kOperations{
        "get_router_status",    "request_router_reply",  "request_router_speech", "request_router_transcription",
        "request_router_image", "report_router_exchange"};
    const std::string_view name = kOperations[data[0] % kOperations.size()];
    auto value = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    auto answer = router::read_answer(name, *value);
    if (!answer) return 0;
    const auto written = router::answer_to_response(*answer);
    if (router::read_answer(name, written) != answer) {
        std::fprintf(stderr, "router_answers_fuzz: a written answer reads back otherwise\n");
        std::abort();
    }
    auto bytes = router::response_to_protobuf(name, written);
    if (!bytes || bytes->size() != router::message_size(*answer)) {
        std::fprintf(stderr, "router_answers_fuzz: the game's message is not of the computed size\n");
        std::abort();
    }
    const std::string path = "/v1/router/" + std::string(router::route_for(name)->suffix);
    auto decoded = router::decode_response_body(path, *bytes);
    if (decoded.outcome != router::DecodedAnswer::Outcome::answer || decoded.value != written) {
        std::fprintf(stderr, "router_answers_fuzz: the game's message decodes otherwise\n");
        std::abort();
    }
    return 0;
}
