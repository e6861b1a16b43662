// A game's operation bodies: the first byte picks one of the operations (a
// value past them is a name without a row), the rest is the body.
//
// A typed request is always an object; a refusal is one of the three
// problems; a body past the row's bound is always too large.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/contract/table.h"
#include "host/wire/requests.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "host_requests_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor::host;
    const auto& rows = contract::kOperationContracts;
    const std::string_view name = data[0] < rows.size() ? rows[data[0]].name : std::string_view("no_such_operation");
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const auto typed = wire::handle_operation_request(name, body);
    if (typed) {
        check(typed->kind() == vantor::json::Kind::object, "a typed request that is not an object");
        return 0;
    }
    const auto& problem = typed.error();
    check(!problem.retryable && !problem.detail, "a refusal with retry or detail");
    check(problem.code == "invalid_request" || problem.code == "request_too_large" ||
              problem.code == "unsupported_operation",
          "an unknown refusal");
    const auto* row = contract::find(name);
    check((row == nullptr) == (problem.code == "unsupported_operation"), "unsupported for a known name");
    if (row != nullptr) check((body.size() > row->max_request_bytes) == (problem.code == "request_too_large"), "bound");
    return 0;
}
