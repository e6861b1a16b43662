#pragma once

// The framework's GTK and WebKit side, shared by its implementation files and
// by nothing else: the application and main-thread posting
// (application_gtk.cpp), windows (window_gtk.cpp), web views
// (web_view_gtk.cpp), the page server of the program's scheme
// (page_server_gtk.cpp), the bridge (bridge_gtk.cpp) and the framework
// operations (operations_gtk.cpp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/application.h"
#include "framework/bridge_script.h"

namespace vantor::framework {

class GtkApp;
class GtkWindowImpl;

// X11's monitors in physical pixels, all at `scale`; none elsewhere.
std::optional<std::vector<Monitor>> randr_monitors(double scale);

// A button's keyboard focus as a solid ring of its own text colour, which
// the theme keeps in contrast with its face (dialogs_gtk.cpp).
void focus_mark(GtkWidget* button);

// The buttons under `over` take a pointer's press only when it begins a chain
// of clicks after `over` appeared and its first half second has passed: a
// click meant for what was there before never presses what came in its place.
// Keys are left alone. Call it once `over` holds all its buttons.
void take_fresh_presses_only(GtkWidget* over);

// Runs fn on the main thread, in the order posted; from any thread.
void post_to_main(std::function<void()> fn);

// Serves the program's own scheme on the application's context: its pages
// from the asset table, under the policy, to the views on our origin only.
void serve_own_scheme(GtkApp* app);

// One run of a page callback: an event for a listener, or a channel frame,
// for the document that asked for it and no other.
struct PageCallback {
    std::string web_view_label;
    std::uint64_t document = 0;
    std::uint64_t callback = 0;
    std::string data_json;
};

struct Listener {
    std::uint64_t id = 0;
    std::string event;
    std::string window_label;
    std::string web_view_label;
    std::uint64_t document = 0;
    std::uint64_t callback = 0;
    std::optional<std::string> target;  // the listener's own window label, or every emitter
};

class GtkWebViewImpl final : public WebView {
public:
    GtkWebViewImpl(GtkApp* app, GtkWindowImpl* window, WebViewOptions options);
    ~GtkWebViewImpl() override;

    const std::string& label() const override { return label_; }
    Window& window() override;
    std::string url() const override;
    void navigate(std::string_view url) override;
    void set_bounds(int x, int y, int width, int height) override;
    void show() override;
    void hide() override;
    void close() override;
    void evaluate(std::string script, std::function<void(std::expected<std::string, std::string>)> done) override;
    void load_again_for_player() override;

    GtkWidget* widget() const { return widget_; }
    WebKitWebView* view() const { return view_; }
    const char* world() const { return isolated_ ? kIsolatedWorld.data() : nullptr; }
    void run_callback(const PageCallback& call);

    // The document the view shows: numbered, with the address recorded when
    // its load committed and the secret its bridge was given. Between a
    // load's start and its commit the view shows no document that may call.
    std::uint64_t document() const { return document_; }
    const std::string& committed_url() const { return committed_url_; }
    // Whether a message with this secret comes from the document shown.
    bool accepts(std::string_view key);
    // Our own pages in the page's world: no other origin is ever shown.
    bool own_pages() const { return own_pages_; }
    bool on_own_origin() const {
        return own_pages_ && (committed_url_.empty() || Application::is_own_origin(committed_url_));
    }
    // A child view's rectangle in its window, logical pixels.
    const GdkRectangle& bounds() const { return bounds_; }
    // The window's widgets are gone: nothing more reaches them.
    void forget_widget() {
        widget_ = nullptr;
        view_ = nullptr;
    }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
    bool navigation_allowed(std::string_view target) const;
    bool response_allowed(WebKitResponsePolicyDecision* decision) const;
    // A new secret and document number in the scripts, for the next document.
    void prepare_document();
    // The page loaded again after its process ended under it; false when
    // it is not, having died again too soon.
    bool load_after_loss();
    // Either of the view's own loads: after a lost process, or the player's.
    void load_again(const std::string& uri);
    void page_event(PageEvent event);

    GtkApp* app_;
    GtkWindowImpl* window_;
    std::string label_;
    bool isolated_;
    bool bridge_;
    bool own_pages_;
    std::vector<InitScript> init_scripts_;
    struct Prepared {
        std::uint64_t document = 0;
        std::string key;
    };
    // The scripts given out since the last commit (the one shown holds one
    // of them), and those of the document shown.
    std::vector<Prepared> prepared_;
    std::vector<Prepared> candidates_;
    std::uint64_t document_ = 0;
    std::string key_;
    std::string committed_url_;
    bool loading_ = false;
    // The last load after a lost process since the player's "Reload
    // window", and when its document committed.
    struct LoadAfterLoss {
        std::optional<std::chrono::steady_clock::time_point> committed;
    };
    std::optional<LoadAfterLoss> load_after_loss_;
    // The load under way is the view's own: its document is told so.
    bool own_load_under_way_ = false;
    std::function<bool(std::string_view)> navigation_;
    std::function<void()> new_window_;
    PagePermissions permissions_;
    GtkWidget* widget_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GdkRectangle bounds_{0, 0, 1, 1};
};

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkApp* app, WindowOptions options);
    ~GtkWindowImpl() override;

    const std::string& label() const override { return label_; }
    WebView& web_view() override { return *main_; }
    void show() override;
    void hide() override;
    bool is_visible() const override;
    void unminimize() override;
    void minimize() override;
    void focus() override;
    bool has_focus() const override;
    void set_always_on_top(bool on) override;
    void clear_attention() override;
    void set_fullscreen(bool on) override;
    bool is_fullscreen() const override { return fullscreen_; }
    bool is_maximized() const override;
    void toggle_maximize() override;
    void start_dragging() override;
    void set_title(std::string_view title) override;
    void set_theme(std::optional<bool> dark) override;
    void set_background(Rgba colour) override;
    Size inner_size() const override;
    double scale_factor() const override;
    void set_size(int width, int height) override;
    void set_position(int x, int y) override;
    std::optional<Monitor> current_monitor() const override;
    void close() override;
    void destroy() override;
    std::expected<WebView*, std::string> add_child(WebViewOptions options) override;
    void show_panel(PanelOptions options, std::function<void(const std::string&)> pressed) override;
    void hide_panel() override;
    void* native_handle() const override { return window_; }

    GtkWebViewImpl* main() const { return main_.get(); }
    std::vector<std::unique_ptr<GtkWebViewImpl>>& children() { return children_; }
    GtkWidget* overlay() const { return overlay_; }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static void on_scale(GObject*, GParamSpec*, gpointer self);
    static gboolean on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    static void on_panel_button(GtkButton* button, gpointer self);
    void set_views_in_reach(bool in_reach);

    GtkApp* app_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    std::unique_ptr<GtkWebViewImpl> main_;
    std::vector<std::unique_ptr<GtkWebViewImpl>> children_;
    // The resize edges of a window without the system's frame.
    std::vector<GtkWidget*> grips_;
    // The panel shown over the views, and what its buttons do.
    GtkWidget* panel_ = nullptr;
    std::function<void(const std::string&)> panel_pressed_;
    Size last_size_;
    bool fullscreen_ = false;
};

class GtkApp final : public Application {
public:
    explicit GtkApp(AppConfig config);
    ~GtkApp() override;

    void set_dispatcher(std::function<bool(Invocation&)> dispatcher) override { dispatcher_ = std::move(dispatcher); }
    void set_window_event_handler(std::function<bool(Window&, WindowEvent)> handler) override {
        window_events_ = std::move(handler);
    }
    void set_exit_handler(std::function<bool()> handler) override { exit_handler_ = std::move(handler); }
    void set_process_failure_handler(std::function<void(WebView&, std::string_view)> handler) override {
        process_failure_ = std::move(handler);
    }
    void set_page_handler(std::function<void(WebView&, PageEvent)> handler) override {
        page_handler_ = std::move(handler);
    }

    std::expected<Window*, std::string> create_window(WindowOptions options) override;
    Window* window(std::string_view label) override;
    std::vector<Monitor> monitors() const override;
    WebView* web_view(std::string_view label) override { return find_view(label); }

    void emit(std::string_view event, const json::Value& payload) override { deliver(std::nullopt, event, payload); }
    void emit_to(std::string_view label, std::string_view event, const json::Value& payload) override {
        deliver(std::string(label), event, payload);
    }
    void post(std::function<void()> fn) override { post_to_main(std::move(fn)); }
    bool serves_asset(std::string_view path) const override;  // page_server_gtk.cpp
    void run() override;
    void quit() override;

    // Called by the views and windows.
    WebKitWebContext* context() const { return context_; }
    const AppConfig& config() const { return config_; }
    // Under a WebDriver (test builds): the main view is created for it.
    bool automated() const;
    // Test builds with the stand-in's web hosts: a view's load refused for
    // their certificate is allowed and made again (application_gtk.cpp).
    void watch_test_certificates(WebKitWebView* view);
    GtkWebViewImpl* find_view(std::string_view label);
    GtkWebViewImpl* find_view(WebKitWebView* view);
    bool window_event(Window& window, WindowEvent event) {
        return window_events_ ? window_events_(window, event) : false;
    }
    void window_destroyed(GtkWindowImpl* window);

    // The bridge (bridge_gtk.cpp).
    void handle_message(GtkWebViewImpl& view, JSCValue* value, WebKitScriptMessageReply* reply);
    void run_callback(const PageCallback& call);
    // Registers the listener under a new id and answers the page with that
    // id before any event can reach the listener.
    void listen(Listener listener, const Responder& responder);
    void unlisten(std::uint64_t id, std::string_view web_view_label);
    // The web view's document is gone (a new one committed, or the view
    // closed), and its listeners and channels with it.
    void view_gone(const std::string& label);
    void add_channel(const std::shared_ptr<Channel::State>& channel);
    // A call of a document, pending until answered or until its document goes.
    void add_pending(const std::shared_ptr<Responder::State>& call);

protected:
    void put_state(std::type_index type, std::shared_ptr<void> state) override { states_[type] = std::move(state); }
    void* get_state(std::type_index type) const override;

private:
    void allow_automation();
    void use_test_web_hosts();
    void use_window_icons();
    static gboolean on_tls_errors(WebKitWebView* view, char* failing_uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags errors, gpointer self);
    void deliver(std::optional<std::string> target, std::string_view event, const json::Value& payload);
    // The framework operations (operations_gtk.cpp): false when the command
    // is not one of them.
    bool run_framework_operation(Invocation& invocation);

    AppConfig config_;
    WebKitWebContext* context_ = nullptr;
    GTlsCertificate* test_certificate_ = nullptr;
    // Loads of a test host since its certificate was allowed.
    std::map<std::string, int> test_host_loads_;
    GMainLoop* loop_ = nullptr;
    std::map<std::string, std::unique_ptr<GtkWindowImpl>> windows_;
    std::function<bool(Invocation&)> dispatcher_;
    std::function<bool(Window&, WindowEvent)> window_events_;
    std::function<bool()> exit_handler_;
    std::function<void(WebView&, std::string_view)> process_failure_;
    std::function<void(WebView&, PageEvent)> page_handler_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::mutex listeners_mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_listener_ = 1;
    std::mutex channels_mutex_;
    std::vector<std::weak_ptr<Channel::State>> channels_;
    std::mutex pending_mutex_;
    std::vector<std::weak_ptr<Responder::State>> pending_;
    std::optional<gboolean> system_dark_;
    friend class GtkWindowImpl;
    friend class GtkWebViewImpl;
};

struct Responder::State {
    GtkApp* app = nullptr;
    std::atomic<bool> answered{false};
    // Owned, and touched on the main thread only: released there when the
    // call is answered or when its document goes, whichever is first. No
    // JavaScript context is kept: the answer is text.
    WebKitScriptMessageReply* reply = nullptr;
    // The document that called; 0 for a message refused before it was
    // known, whose refusal goes back at once.
    std::string web_view_label;
    std::uint64_t document = 0;
    ~State();
};

struct Channel::State {
    GtkApp* app = nullptr;
    std::string web_view_label;
    std::uint64_t document = 0;
    std::uint64_t callback = 0;
    std::mutex mutex;
    std::uint64_t next_index = 0;
    bool closed = false;
};

}  // namespace vantor::framework
