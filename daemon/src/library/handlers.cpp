#include "library/handlers.h"

#include "library/library.h"
#include "library/manage.h"
#include "server/dispatcher.h"

namespace vantor::library {

using protocol::CommandKind;

namespace {

boost::asio::awaitable<protocol::Response> answer_management(std::shared_ptr<Library> library, Management action) {
    auto problem = co_await manage::handle_management(library, std::move(action));
    if (problem) co_return protocol::response::InstallRejected{.problem = *problem};
    co_return library->snapshots().current();
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Library> library) {
    dispatcher.add_stream(CommandKind::library_watch, {&library->snapshots(), false});
    dispatcher.on_request<protocol::command::LibraryManage>([library](const protocol::command::LibraryManage& command) {
        return answer_management(library, command.action);
    });
    for (auto kind :
         {CommandKind::install, CommandKind::download, CommandKind::private_install, CommandKind::private_download}) {
        dispatcher.add_answer(kind, protocol::response::InstallRejected{.problem = Problem::platform_unavailable});
    }
}

}  // namespace vantor::library
