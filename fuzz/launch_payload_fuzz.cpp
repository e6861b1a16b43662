// The launch payload's text, read in either form at every level.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/launch/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto payload = vantor::launch::parse_launch_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (payload) (void)payload->join_grant.ticket.size();
    return 0;
}
