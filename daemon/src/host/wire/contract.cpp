/*
 * Fills one message with fixed values and then one entry for each row of the operation table, and
 * encodes it. It takes no input and has no failure path. A new row appears in the answer by
 * itself, but a new column needs its own setter here.
 */
#include "host/wire/contract.h"

#include "host/contract/table.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"

namespace vantor::host::wire {

std::vector<std::uint8_t> encode_contract_response() {
    platform::v1::HostContractResponse response;
    response.set_interface_version(kInterfaceVersion);
    response.set_principal("authenticated_player");
    response.set_credentials("none");
    response.set_transport("http1_over_private_uds");
    response.set_host_flag(true);
    for (const char* error_class : {"conflict", "fenced", "schema", "quota", "unavailable", "timeout"})
        response.add_error_classes(error_class);
    for (const auto& row : contract::kOperationContracts) {
        auto& message = *response.add_operations();
        message.set_name(std::string(row.name));
        message.set_contract(std::string(row.contract));
        message.set_scope(std::string(row.scope));
        // The enum columns go through their text functions, so the answer carries words rather
        // than enum numbers.
        message.set_idempotency(std::string(contract::idempotency_text(row.idempotency)));
        message.set_retry(std::string(contract::retry_text(row.retry)));
        message.set_replay(row.replay);
        // The trailing underscore comes from protobuf's generator, because class is a C++ keyword.
        message.set_class_(row.operation_class);
        message.set_deadline_ms(row.deadline_ms);
        message.set_ceiling_ms(row.ceiling_ms);
        message.set_max_request_bytes(row.max_request_bytes);
        message.set_max_response_bytes(row.max_response_bytes);
        message.set_encoding(std::string(contract::encoding_text(row.encoding)));
        message.set_schema(std::string(row.schema));
    }
    return proto::encode_host_contract_response(response);
}

}  // namespace vantor::host::wire
