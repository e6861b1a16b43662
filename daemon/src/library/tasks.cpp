/*
 * Starts install and launch tasks and ties each to an entry in the state's task map. The entry is
 * written at once, under the caller's lock, so the game counts as busy before its coroutine
 * exists. A posted handler then spawns the coroutine, which picks the install or launch routine by
 * kind. The stop signal and `done` flag are shared between entry and task.
 */
#include "library/tasks.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "library/install_task.h"
#include "library/launch_task.h"
#include "library/library.h"
#include "library/operations.h"

namespace vantor::library {

namespace asio = boost::asio;

namespace {

enum class TaskKind { install, install_repair, launch };

// Each task records its own end and sets `done` once it has.
asio::awaitable<void> run_task(std::shared_ptr<Library> library, std::string key, Session session, StopSignal stop,
                               TaskKind kind, std::shared_ptr<bool> done) {
    if (kind == TaskKind::launch) {
        co_await launch_task(session, stop, library, key, done);
    } else {
        co_await install_task(session, stop, library, key, kind == TaskKind::install_repair, done);
    }
}

// A new entry for the key (dropping the one there) and its task, started
// from the run time's queue, never here under the state lock.
void start(Library& library, LibraryState& state, const std::string& key, const Session& session, TaskKind kind) {
    auto stop = std::make_shared<runtime::Watch<bool>>(false);
    auto done = std::make_shared<bool>(false);
    // The entry and the task point at the same `done`. A task whose entry is replaced keeps its
    // old flag, so its end cannot mark the new entry as done.
    state.tasks[key] = TaskEntry{stop, done};
    // The handler runs after this call has returned, so it holds copies of the key and session and
    // a shared pointer to the library, which must therefore already be owned by one.
    asio::post(library.executor(), [library = library.shared_from_this(), key, session, stop = stop->subscribe(), kind,
                                    done = std::move(done)] {
        asio::co_spawn(library->executor(), run_task(library, key, session, stop, kind, done), asio::detached);
    });
}

}  // namespace

asio::awaitable<void> install_task(Session session, StopSignal stop, std::shared_ptr<Library> library, std::string key,
                                   bool repair, std::shared_ptr<bool> done) {
    co_await run_install(std::move(session), std::move(stop), std::move(library), std::move(key), repair,
                         std::move(done));
}

asio::awaitable<void> launch_task(Session session, StopSignal stop, std::shared_ptr<Library> library, std::string key,
                                  std::shared_ptr<bool> ended) {
    // The key goes before the stop signal here, unlike in the install call.
    co_await run_launch_task(std::move(session), std::move(key), std::move(stop), std::move(library), std::move(ended));
}

void spawn_install_task(Library& library, LibraryState& state, const std::string& key, const Session& session,
                        bool repair) {
    start(library, state, key, session, repair ? TaskKind::install_repair : TaskKind::install);
}

void spawn_launch_task(Library& library, LibraryState& state, const std::string& key, const Session& session) {
    start(library, state, key, session, TaskKind::launch);
}

}  // namespace vantor::library
