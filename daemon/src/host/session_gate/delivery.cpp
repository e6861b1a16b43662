#include "host/session_gate/delivery.h"

#include "host/answers.h"

namespace vantor::host::session_gate {

bool pass_is_current(const GatePass& pass) {
    return SessionGate::deliver(pass, [] {});
}

std::optional<platform::IoResult<void>> pass_is_current(const GatePass& pass,
                                                        const game::transport::Connection& connection,
                                                        std::span<const std::uint8_t> bytes) {
    std::optional<platform::IoResult<void>> written;
    SessionGate::deliver(pass, [&] { written = game::transport::write_all(connection, bytes); });
    return written;
}

std::optional<platform::IoResult<void>> write_response_if_current(const GatePass& pass,
                                                                  const game::transport::Connection& connection,
                                                                  std::uint16_t status, std::string_view content_type,
                                                                  std::span<const std::uint8_t> body) {
    std::optional<platform::IoResult<void>> written;
    SessionGate::deliver(pass, [&] { written = http::write_response(connection, status, content_type, body); });
    return written;
}

std::optional<platform::IoResult<void>> write_protobuf_if_current(const GatePass& pass,
                                                                  const game::transport::Connection& connection,
                                                                  std::uint16_t status,
                                                                  std::span<const std::uint8_t> body) {
    return write_response_if_current(pass, connection, status, "application/protobuf", body);
}

}  // namespace vantor::host::session_gate
