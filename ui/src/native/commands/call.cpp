/*
 * Carries a page command from its arguments to its answer. The readers refuse the call themselves
 * before they return false, so a body that gets false must return without answering again.
 * `forward` then finds the data directory, makes one exchange with the daemon and ends the call
 * with a success value, a problem code or the fallback text. `Context::program` fills in the parts
 * of the running program these steps use, and `FairPermits` limits how many callers hold a permit
 * at once.
 */
#include "native/commands/call.h"

#include <cctype>
#include <thread>
#include <vector>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "framework/opener.h"
#include "native/app_context.h"
#include "native/commands/masked_secret.h"
#include "native/runtime/runtime.h"
#include "native/update/install.h"

namespace vantor::ui::commands {

void FairPermits::acquire() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    // The ticket keeps arrival order and the count keeps the limit. With one permit free,
    // `serving_` at 5 and tickets 5 and 6 waiting, only 5 passes, even if 6 wakes first.
    changed_.wait(lock, [&] { return ticket == serving_ && free_ > 0; });
    --free_;
    ++serving_;
    // Moving `serving_` on may let the next ticket through while permits remain; its holder may
    // have woken too early and gone back to waiting.
    changed_.notify_all();
}

void FairPermits::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    // Waking a single waiter could pick one whose turn has not come, and the permit would lie
    // idle.
    changed_.notify_all();
}

unsigned FairPermits::available() const {
    std::lock_guard lock(mutex_);
    return free_;
}

Context Context::program(framework::Application& app, Desktop& desktop) {
    Context context;
    context.app = &app;
    context.desktop = &desktop;
    context.data_dir = [] { return desktop_dir::default_desktop_dir(); };
    // Commands wait on their exchange with the daemon: the run time's
    // blocking pool carries them, as it carries the connection's.
    context.spawn = runtime::spawn_blocking;
    context.spawn_blocking = runtime::spawn_blocking;
    // Addresses of the two remix agents' own schemes are opened too.
    context.open_url = [](std::string_view url) -> std::expected<void, std::string> {
        static const framework::Opener opener({"mailto:*", "http://*", "https://*", "codex:*", "claude:*"});
        return opener.open_url(url);
    };
    context.open_folder = [](const std::filesystem::path& folder) -> std::expected<void, std::string> {
        std::string url = "file://";
        // Bytes are taken unsigned so that `isalnum` and the table index stay in range for
        // non-ASCII names. A space, 0x20, gives hex[2] and hex[0]: `%20`.
        for (unsigned char c : folder.string()) {
            if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
                url.push_back(char(c));
            } else {
                static constexpr char hex[] = "0123456789ABCDEF";
                url += {'%', hex[c >> 4], hex[c & 15]};
            }
        }
        // The URL is its own allowed pattern; a `*` in the folder's name is `%2A` by now and
        // cannot act as a wildcard.
        return framework::Opener({url}).open_url(url);
    };
    context.autostart_name = kLoginEntryName;
    context.autostart_file = kLoginEntryFile;
    std::error_code error;
    context.autostart_program =
        update::entry_program(std::filesystem::read_symlink("/proc/self/exe", error), update::user_launcher());
    return context;
}

framework::Window* Call::window() const { return context.app ? context.app->window(invocation.window_label) : nullptr; }

bool read_secret(const Call& call, std::string_view key, json::SecretText& out) {
    const json::Value* value = call.invocation.args.find(key);
    if (value && value->kind() == json::Kind::string) return read(call, key, out);
    if (!value || !join_masked_secret(*value, out)) {
        call.fail(argument_error(call.name, key,
                                 "invalid type: expected a string or a masked secret for key " + std::string(key)));
        return false;
    }
    return true;
}

bool read_any(const Call& call, std::string_view key, json::Value& out) {
    const json::Value* value = call.invocation.args.find(key);
    if (!value) {
        call.fail(argument_error(call.name, key,
                                 "command " + std::string(call.name) + " missing required key " + std::string(key)));
        return false;
    }
    out = *value;
    return true;
}

bool read_object(const Call& call, std::string_view key, json::Value& out) {
    if (!read_any(call, key, out)) return false;
    if (out.kind() == json::Kind::object) return true;
    call.fail(argument_error(call.name, key, "invalid type: expected a map"));
    return false;
}

bool read_channel(const Call& call, std::string_view key, std::optional<framework::Channel>& out) {
    // Read only so that a missing key is refused with the usual text; the channel comes from the
    // invocation.
    json::Value ignored;
    if (!read_any(call, key, ignored)) return false;
    out = call.invocation.channel(key);
    if (out) return true;
    call.fail(argument_error(call.name, key, "invalid type: expected a channel"));
    return false;
}

Outcome daemon_exchange(const protocol::Command& command, const std::filesystem::path& dir) {
    auto answer = client::request_with_deadline(command, dir);
    if (!answer) return std::nullopt;
    return std::move(*answer);
}

void forward(const Call& call, const protocol::Command& command, Fallback fallback, const Accept& accept,
             const Rejected& rejected) {
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(fallback.problem ? kUnavailable : kNoDirectory);
    auto outcome = daemon_exchange(command, *dir);
    if (outcome) {
        // A written value ends the call even when it holds an error, which `answer` rejects with.
        // Only an empty optional goes on to the rejected state and the fallback.
        if (auto value = accept(*outcome)) return call.answer(*value);
        if (fallback.problem && rejected) {
            if (auto code = rejected(*outcome)) return call.fail(*code);
        }
    }
    call.fail(fallback.text);
}

}  // namespace vantor::ui::commands
