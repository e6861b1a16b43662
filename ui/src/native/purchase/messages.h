#pragma once

// The purchase window's page messages and close requests carried out:
// decisions go to the daemon as `game_checkout`, answers come back on
// "purchase-state", a Sparks hand-over opens the Sparks page.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "native/purchase/rules.h"
#include "platform/io_error.h"

namespace vantor::framework {
class Application;
class Window;
enum class WindowEvent;
}  // namespace vantor::framework

namespace vantor::ui::purchase {

using DataDir = std::function<platform::IoResult<std::filesystem::path>()>;

// Awaited by the message command; run as a task for close requests.
void run_message(framework::Application& app, const DataDir& data_dir, std::uint64_t epoch, const Message& message);

// Every event of a purchase window is handled here (true): a close request
// keeps the window and dismisses its prompt at the daemon.
bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event);

}  // namespace vantor::ui::purchase
