// How long the purchase window's page takes from its first "purchase-state"
// to the "resize" it answers with, in WebKitGTK, beside an empty page's load
// in the same run:
//  - ours: the built checkout.html (the program's own embedded pages) in a
//    purchase window as the program makes it, hidden as it is until shown;
//    once the page has said "ready", the first "purchase-state" (a new
//    prompt) is emitted to it, and the clock stops when its "resize"
//    arrives (the dialog rendered and measured);
//  - the anchor: a warm WebKitGTK view of the same size loading an empty
//    document until its load has finished.
// One new window per round, rounds interleaved; p50, p90 and mean of each,
// and ours / anchor.
//
// Run on a display (ui/tests/with-display.sh gives a virtual one):
//   ui/tests/with-display.sh build/debug/bench/purchase_page_latency

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "json/codec.h"
#include "main_loop.h"
#include "native/app_context.h"
#include "native/embedded_assets.h"
#include "native/purchase/purchases.h"
#include "percentiles.h"

namespace {

using namespace vantor;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;

using bench::pump_until;

// The page's messages of the round's window, as they arrive.
struct Page {
    std::string label;
    bool ready = false;
    std::optional<Clock::time_point> resized;
};

json::Value state_payload(std::uint64_t epoch, int round) {
    const std::string text = R"({"kind":"snapshot","epoch":)" + std::to_string(epoch) +
                             R"(,"spending":"allowed","checkout":{"revision":)" + std::to_string(round) +
                             R"(,"prompt":{"id":"pr_bench_)" + std::to_string(round) +
                             R"(","playerId":"p","gameId":"g1","gameName":"Sample Game","gamePid":1,)"
                             R"("requestId":"r1","version":1,"state":"awaiting_approval",)"
                             R"("expiresAt":"2099-01-01T00:00:00Z","lines":[{"name":"Lantern","quantity":1,)"
                             R"("unitSparks":40,"lineSparks":40}],"totalSparks":40,"balance":500,)"
                             R"("errorCode":null,"decided":false,"problem":null}}})";
    return *json::parse_content(text);
}

std::optional<double> page_round(framework::Application& app, Page& page, int round) {
    const auto epoch = static_cast<std::uint64_t>(round);
    page = Page{ui::purchase::window_label(epoch), false, std::nullopt};
    auto made = app.create_window(ui::purchase::window_options(epoch));
    if (!made) return std::nullopt;
    std::optional<double> ms;
    if (pump_until([&] { return page.ready; }, 30)) {
        const auto start = Clock::now();
        app.emit_to(page.label, ui::purchase::kStateEvent, state_payload(epoch, round));
        if (pump_until([&] { return page.resized.has_value(); }, 30))
            ms = std::chrono::duration<double, std::milli>(*page.resized - start).count();
    }
    (*made)->destroy();
    pump_until([] { return false; }, 0.05);
    return ms;
}

std::optional<double> anchor_round(WebKitWebView* view) {
    const auto start = Clock::now();
    webkit_web_view_load_html(view, "<!doctype html><title></title>", "about:blank");
    bool finished = false;
    const gulong handler =
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                         }),
                         &finished);
    const bool loaded = pump_until([&] { return finished; }, 30);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_signal_handler_disconnect(view, handler);
    if (!loaded) return std::nullopt;
    return ms;
}

}  // namespace

int main() {
    static const ui::AppContext context = ui::app_context(ui::embedded_assets());
    const auto& id = context.configuration.identity;
    auto created = framework::Application::create({{id.product_name, id.version, id.identifier},
                                                   &context.assets,
                                                   context.configuration.security.policy,
                                                   &context.authority.table});
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    auto& app = **created;
    app.set_exit_handler([] { return true; });
    Page page;
    // The page's one command, answered at once; every other call is the
    // framework's own.
    app.set_dispatcher([&](framework::Invocation& invocation) {
        if (invocation.command != "desktop_purchase_message") return false;
        if (invocation.window_label == page.label) {
            const auto* message = invocation.args.find("message");
            const auto* kind = message ? message->find("kind") : nullptr;
            if (kind && kind->as_string() == "ready") page.ready = true;
            if (kind && kind->as_string() == "resize" && page.ready && !page.resized) page.resized = Clock::now();
        }
        invocation.responder.resolve(json::Value(nullptr));
        return true;
    });

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(ui::purchase::kWindowWidth), 500);
    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_realize(view);

    std::vector<double> ours, anchor;
    // One warm round each: the first web processes start here.
    if (!page_round(app, page, 1) || !anchor_round(WEBKIT_WEB_VIEW(view))) {
        std::fprintf(stderr, "purchase_page_latency: a warm-up round did not finish\n");
        return 1;
    }
    for (int round = 2; round <= kRounds + 1; ++round) {
        auto a = page_round(app, page, round);
        auto b = anchor_round(WEBKIT_WEB_VIEW(view));
        if (!a || !b) {
            std::fprintf(stderr, "purchase_page_latency: round %d did not finish\n", round);
            return 1;
        }
        ours.push_back(*a);
        anchor.push_back(*b);
    }
    gtk_widget_destroy(window);

    const auto o = bench::percentiles(ours), n = bench::percentiles(anchor);
    std::printf("%d rounds each, milliseconds\n", kRounds);
    std::printf("ours   first purchase-state to resize      p50 %8.2f  p90 %8.2f  mean %8.2f\n", o.p50, o.p90, o.mean);
    std::printf("anchor empty page loaded                   p50 %8.2f  p90 %8.2f  mean %8.2f\n", n.p50, n.p90, n.mean);
    std::printf("ratio ours / anchor: p50 %.2f, p90 %.2f, mean %.2f\n", o.p50 / n.p50, o.p90 / n.p90, o.mean / n.mean);
    return 0;
}
