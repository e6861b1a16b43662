#pragma once

// The library request: the one exchange of every command whose daemon
// answer is the library. Its snapshot is dropped (the new state reaches the
// page on the status channel); what is left is success or a problem.

#include <optional>

#include "json/codec.h"
#include "library/records.h"
#include "native/commands/args.h"
#include "protocol/command.h"

namespace vantor::ui::commands {

struct Context;

// None on success; "storage_unavailable" without a data directory (nothing
// is sent), "delivery_unavailable" for anything but `library` or
// `install_rejected`.
std::optional<library::Problem> library_request(const Context& context, const protocol::Command& command);

}  // namespace vantor::ui::commands
