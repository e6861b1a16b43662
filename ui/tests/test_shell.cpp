// A small program that opens the main window on the embedded pages, with
// a stand-in dispatcher: a way to look at the pages and to measure the
// program with its web processes. Not the product's shell.

#include <cstdio>

#include "framework/application.h"
#include "native/app_context.h"
#include "native/embedded_assets.h"

int main() {
    using namespace vantor;
    const ui::AppContext context = ui::app_context(ui::embedded_assets());
    for (const auto& warning : context.warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    const auto& identity = context.configuration.identity;
    auto app = framework::Application::create({{identity.product_name, identity.version, identity.identifier},
                                               &context.assets,
                                               context.configuration.security.policy,
                                               &context.authority.table});
    if (!app) {
        std::fprintf(stderr, "vantor-ui-test-shell: %s\n", app.error().c_str());
        return 1;
    }
    (*app)->set_dispatcher([](framework::Invocation& invocation) {
        if (invocation.command != "desktop_take_link") return false;
        invocation.responder.resolve(json::Value(nullptr));
        return true;
    });
    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    options.title = identity.product_name;
    options.width = 1180;
    options.height = 800;
    options.min_width = 760;
    options.min_height = 560;
    if (auto window = (*app)->create_window(std::move(options)); !window) {
        std::fprintf(stderr, "vantor-ui-test-shell: %s\n", window.error().c_str());
        return 1;
    }
    (*app)->run();
    return 0;
}
