#include "library/handlers.h"

#include "library/library.h"
#include "server/dispatcher.h"

namespace vantor::library {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Library> library) {
    dispatcher.add_stream(CommandKind::library_watch, {&library->snapshots(), false});
    for (auto kind : {CommandKind::library_manage, CommandKind::install, CommandKind::download,
                      CommandKind::private_install, CommandKind::private_download}) {
        dispatcher.add_answer(kind, protocol::response::InstallRejected{.problem = Problem::platform_unavailable});
    }
}

}  // namespace vantor::library
