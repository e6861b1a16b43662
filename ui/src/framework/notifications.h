#pragma once

// System notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vantor::framework {

class Notifications {
public:
    enum class Permission { granted, denied };

    // `app_name` is what the server shows as the sender.
    explicit Notifications(std::string app_name);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // The desktop has no per-program permission: a reachable notification
    // server grants; an unreachable one is an error.
    std::expected<Permission, std::string> request_permission();

    // A notification with a title and a plain-text body. Safe from any
    // thread; blocks until the server has answered.
    std::expected<void, std::string> show(std::string_view title, std::string_view body);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantor::framework
