/*
 * Connects the library's commands to the dispatcher. Each handler ends in an optional Problem,
 * which answer turns into the reply: the rejection, or the library's current snapshot. One
 * template wraps the install and download handlers, while management has its own wrapper because
 * it passes on just the command's action.
 */
#include "library/handlers.h"

#include "library/commands.h"
#include "library/library.h"
#include "library/manage.h"
#include "server/dispatcher.h"

namespace vantor::library {

using protocol::CommandKind;

namespace {

// The snapshot when the command went through, else its problem.
protocol::Response answer(Library& library, const std::optional<Problem>& problem) {
    // Refused management and download commands get this same reply type, not only installs.
    if (problem) return protocol::response::InstallRejected{.problem = *problem};
    return library.snapshots().current();
}

boost::asio::awaitable<protocol::Response> answer_management(std::shared_ptr<Library> library, Management action) {
    auto problem = co_await manage::handle_management(library, std::move(action));
    co_return answer(*library, problem);
}

template <typename Command>
using Handler = boost::asio::awaitable<std::optional<Problem>> (*)(std::shared_ptr<Library>, Command);

// The command is taken by value: the dispatcher's callback holds just a reference, and the
// coroutine needs its own copy across its awaits.
template <typename Command>
boost::asio::awaitable<protocol::Response> answer_command(std::shared_ptr<Library> library, Handler<Command> handler,
                                                          Command command) {
    auto problem = co_await handler(library, std::move(command));
    co_return answer(*library, problem);
}

template <typename Command>
void on_library_command(server::Dispatcher& dispatcher, std::shared_ptr<Library> library, Handler<Command> handler) {
    // The lambda is no coroutine itself. Its captures are copied into answer_command's parameters,
    // so the running command does not refer back to the lambda.
    dispatcher.on_request<Command>(
        [library, handler](const Command& command) { return answer_command(library, handler, command); });
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Library> library) {
    // The stream is given as a plain pointer into the library; the lambdas registered below each
    // hold a shared_ptr to it.
    dispatcher.add_stream(CommandKind::library_watch, {&library->snapshots(), false});
    dispatcher.on_request<protocol::command::LibraryManage>([library](const protocol::command::LibraryManage& command) {
        return answer_management(library, command.action);
    });
    on_library_command<protocol::command::Install>(dispatcher, library, &handle_install);
    on_library_command<protocol::command::PrivateInstall>(dispatcher, library, &handle_private_install);
    on_library_command<protocol::command::Download>(dispatcher, library, &handle_download);
    on_library_command<protocol::command::PrivateDownload>(dispatcher, library, &handle_private_download);
}

}  // namespace vantor::library
