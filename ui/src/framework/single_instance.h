#pragma once

// One running program per user and identifier. The first start takes a lock
// in the runtime folder and listens on an owner-only socket beside it; a
// later start finds the lock taken, hands its argument list and working
// directory to the first over that socket and should then end.
//
// A socket of our own rather than GApplication's bus name: it needs no
// session bus (without one GApplication quietly lets every start be the
// first), the lock makes the choice of the first start race-free, and both
// ends check the peer's user id as the daemon's pipe does.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/instance_arguments.h"
#include "platform/io_error.h"

namespace vantor::framework {

class SingleInstance {
public:
    using Callback = std::function<void(const InstanceArguments&)>;

    struct HandedOver {};

    // Becomes the first instance (the callback then runs on the GLib main
    // context for every later start) or hands `own` to the first instance.
    // `identifier` names the lock and socket files in the runtime folder.
    static platform::IoResult<std::variant<std::unique_ptr<SingleInstance>, HandedOver>> acquire(
        std::string_view identifier, const InstanceArguments& own, Callback callback);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const std::filesystem::path& socket_path() const;

    struct State;

private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantor::framework
