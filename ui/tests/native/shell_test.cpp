// The main window's operations and links on a real window: a link shows the
// hidden window and waits in the slot for the page; operations on a missing
// window do nothing.

#include <gtest/gtest.h>

#include "../peer_process.h"
#include "../test_application.h"
#include "json/codec.h"
#include "native/links/links.h"
#include "native/shell/desktop.h"

namespace vantor::ui {
namespace {

using framework::test::spin_until;

TEST(Shell, ALinkShowsTheHiddenMainWindowAndWaitsForThePage) {
    auto& app = test::test_application();
    auto desktop = std::make_shared<Desktop>();
    app.manage(desktop);

    show_main_window(app);  // no window yet: nothing happens
    raise_main_window(app);
    spin_until([] { return false; }, 0.2);
    EXPECT_FALSE(desktop->main_pinned);

    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    options.title = "Vantor Games";
    options.visible = false;
    options.decorations = false;
    auto window = app.create_window(std::move(options));
    ASSERT_TRUE(window) << window.error();
    EXPECT_FALSE((*window)->is_visible());

    handle_link_args(app, *desktop, {"prog", "--background", "vantor-desktop://game/one", "vantor-desktop://library"});
    ASSERT_TRUE(spin_until([&] { return (*window)->is_visible(); }));
    auto link = take_pending_link(*desktop);
    ASSERT_TRUE(link);
    EXPECT_EQ(json::to_json(*link), R"({"kind":"game","game":"one"})");
    EXPECT_FALSE(take_pending_link(*desktop));

    raise_main_window(app);
    ASSERT_TRUE(spin_until([&] { return desktop->main_pinned.load(); }));
    (*window)->destroy();
    show_main_window(app);
    spin_until([] { return false; }, 0.2);
}

}  // namespace
}  // namespace vantor::ui
