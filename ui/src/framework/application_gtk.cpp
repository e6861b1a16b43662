// The GTK 3 and WebKitGTK side of the application.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "framework/application.h"
#include "framework/bridge_script.h"
#include "framework/operations.h"
#include "json/value.h"
#include "json/writer.h"

namespace vantor::framework {

namespace {

std::string text_of(const json::Value& value) { return json::to_text(value); }

std::string answer_text(bool ok, const json::Value& value) {
    return std::string(ok ? "{\"ok\":" : "{\"err\":") + text_of(value) + "}";
}

class GtkApp;
class GtkWindowImpl;

}  // namespace

struct Responder::State {
    GtkApp* app = nullptr;
    std::atomic<bool> answered{false};
    WebKitScriptMessageReply* reply = nullptr;  // owned; released on the main thread
    JSCContext* context = nullptr;               // the message's, for the reply value
    ~State();
};

struct Channel::State {
    GtkApp* app = nullptr;
    std::string web_view_label;
    std::uint64_t callback = 0;
    std::mutex mutex;
    std::uint64_t next_index = 0;
    bool closed = false;
};

namespace {

void post_to_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct Listener {
    std::uint64_t id;
    std::string event;
    std::string web_view_label;
    std::uint64_t callback;
    std::optional<std::string> target;  // a window label, or every emitter
};

class GtkWebViewImpl final : public WebView {
public:
    GtkWebViewImpl(GtkApp* app, GtkWindowImpl* window, WebViewOptions options);
    ~GtkWebViewImpl() override;

    const std::string& label() const override { return label_; }
    Window& window() override;
    std::string url() const override {
        const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }
    void navigate(std::string_view url) override {
        if (view_) webkit_web_view_load_uri(view_, std::string(url).c_str());
    }
    void set_bounds(int x, int y, int width, int height) override {
        if (!widget_) return;
        gtk_widget_set_margin_start(widget_, x);
        gtk_widget_set_margin_top(widget_, y);
        gtk_widget_set_size_request(widget_, std::max(width, 1), std::max(height, 1));
    }
    void show() override {
        if (widget_) gtk_widget_show(widget_);
    }
    void hide() override {
        if (widget_) gtk_widget_hide(widget_);
    }
    void close() override;
    void evaluate(std::string script, std::function<void(std::expected<std::string, std::string>)> done) override;

    GtkWidget* widget() const { return widget_; }
    WebKitWebView* view() const { return view_; }
    const char* world() const { return isolated_ ? kIsolatedWorld.data() : nullptr; }
    void run_callback(std::uint64_t id, const std::string& data_json) {
        if (!view_) return;
        auto script = callback_script(id, data_json);
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world(), nullptr,
                                            nullptr, nullptr, nullptr);
    }
    void forget_widget() {
        widget_ = nullptr;
        view_ = nullptr;
    }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        // Pages get no device, location or notification rights.
        webkit_permission_request_deny(request);
        return TRUE;
    }

    GtkApp* app_;
    GtkWindowImpl* window_;
    std::string label_;
    bool isolated_;
    std::function<bool(std::string_view)> navigation_;
    std::function<void()> new_window_;
    GtkWidget* widget_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
};

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkApp* app, WindowOptions options);
    ~GtkWindowImpl() override;

    const std::string& label() const override { return label_; }
    WebView& web_view() override { return *main_; }
    void show() override {
        if (window_) gtk_widget_show(window_);
    }
    void hide() override {
        if (window_) gtk_widget_hide(window_);
    }
    bool is_visible() const override { return window_ && gtk_widget_get_visible(window_); }
    void unminimize() override {
        if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
    }
    void minimize() override {
        if (window_) gtk_window_iconify(GTK_WINDOW(window_));
    }
    void focus() override {
        if (window_) gtk_window_present(GTK_WINDOW(window_));
    }
    bool has_focus() const override { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
    void set_always_on_top(bool on) override {
        if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    }
    void set_fullscreen(bool on) override {
        if (!window_) return;
        if (on)
            gtk_window_fullscreen(GTK_WINDOW(window_));
        else
            gtk_window_unfullscreen(GTK_WINDOW(window_));
    }
    bool is_fullscreen() const override { return fullscreen_; }
    bool is_maximized() const override { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
    void toggle_maximize() override {
        if (!window_) return;
        if (is_maximized())
            gtk_window_unmaximize(GTK_WINDOW(window_));
        else
            gtk_window_maximize(GTK_WINDOW(window_));
    }
    void start_dragging() override {
        if (!window_) return;
        GdkDisplay* display = gtk_widget_get_display(window_);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    }
    void set_title(std::string_view title) override {
        if (window_) gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
    }
    void set_theme(std::optional<bool> dark) override;
    void set_background(Rgba colour) override {
        GdkRGBA rgba{colour.red, colour.green, colour.blue, colour.alpha};
        if (main_->view()) webkit_web_view_set_background_color(main_->view(), &rgba);
    }
    Size inner_size() const override {
        if (!window_) return {};
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
        int scale = gtk_widget_get_scale_factor(window_);
        return {w * scale, h * scale};
    }
    double scale_factor() const override { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }
    void close() override {
        if (window_) gtk_window_close(GTK_WINDOW(window_));
    }
    void destroy() override {
        if (window_) gtk_widget_destroy(window_);
    }
    std::expected<WebView*, std::string> add_child(WebViewOptions options) override;
    void* native_handle() const override { return window_; }

    GtkWebViewImpl* main() const { return main_.get(); }
    std::vector<std::unique_ptr<GtkWebViewImpl>>& children() { return children_; }
    GtkWidget* overlay() const { return overlay_; }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

    GtkApp* app_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    std::unique_ptr<GtkWebViewImpl> main_;
    std::vector<std::unique_ptr<GtkWebViewImpl>> children_;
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

    std::expected<Window*, std::string> create_window(WindowOptions options) override;
    Window* window(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }
    WebView* web_view(std::string_view label) override { return find_view(label); }

    void emit(std::string_view event, const json::Value& payload) override { deliver(std::nullopt, event, payload); }
    void emit_to(std::string_view label, std::string_view event, const json::Value& payload) override {
        deliver(std::string(label), event, payload);
    }
    void post(std::function<void()> fn) override { post_to_main(std::move(fn)); }
    void run() override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    void quit() override {
        if (loop_) g_main_loop_quit(loop_);
    }

    // Called by the views and windows.
    WebKitWebContext* context() const { return context_; }
    GtkWebViewImpl* find_view(std::string_view label) {
        for (auto& [_, window] : windows_) {
            if (window->main()->label() == label) return window->main();
            for (auto& child : window->children()) {
                if (child->label() == label) return child.get();
            }
        }
        return nullptr;
    }
    bool window_event(Window& window, WindowEvent event) { return window_events_ ? window_events_(window, event) : false; }
    void window_destroyed(GtkWindowImpl* window);
    void view_gone(const std::string& label);
    void handle_message(GtkWebViewImpl& view, JSCValue* value, WebKitScriptMessageReply* reply);
    void run_callback(const std::string& web_view_label, std::uint64_t id, const std::string& data_json) {
        if (auto* view = find_view(web_view_label)) view->run_callback(id, data_json);
    }

protected:
    void put_state(std::type_index type, std::shared_ptr<void> state) override { states_[type] = std::move(state); }
    void* get_state(std::type_index type) const override {
        auto it = states_.find(type);
        return it == states_.end() ? nullptr : it->second.get();
    }

private:
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    void deliver(std::optional<std::string> target, std::string_view event, const json::Value& payload);
    bool run_framework_operation(Invocation& invocation);

    AppConfig config_;
    WebKitWebContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::map<std::string, std::unique_ptr<GtkWindowImpl>> windows_;
    std::function<bool(Invocation&)> dispatcher_;
    std::function<bool(Window&, WindowEvent)> window_events_;
    std::function<bool()> exit_handler_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::mutex listeners_mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_listener_ = 1;
    std::optional<gboolean> system_dark_;
    friend class GtkWindowImpl;
};

// --- web view -------------------------------------------------------------

GtkWebViewImpl::GtkWebViewImpl(GtkApp* app, GtkWindowImpl* window, WebViewOptions options)
    : app_(app),
      window_(window),
      label_(options.label),
      isolated_(options.isolated_bridge),
      navigation_(std::move(options.navigation)),
      new_window_(std::move(options.new_window)) {
    content_ = webkit_user_content_manager_new();
    const bool own = Application::is_own_origin(options.url);
    // Outside pages get the bridge only in the isolated world, and only when asked.
    const bool bridge = own || isolated_;
    if (bridge) {
        const char* world = isolated_ ? kIsolatedWorld.data() : nullptr;
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler.data(), world);
        g_signal_connect(content_, "script-message-with-reply-received::vantor", G_CALLBACK(on_message), this);
        auto source = bridge_script(window->label(), label_);
        WebKitUserScript* script =
            isolated_ ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                                         nullptr)
                      : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }
    for (const auto& init : options.init_scripts) {
        WebKitUserScript* script =
            init.isolated_world
                ? webkit_user_script_new_for_world(init.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIsolatedWorld.data(),
                                                   nullptr, nullptr)
                : webkit_user_script_new(init.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }
    widget_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->context(), "user-content-manager",
                                      content_, nullptr));
    view_ = WEBKIT_WEB_VIEW(widget_);
    g_object_ref_sink(widget_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
    webkit_web_view_load_uri(view_, options.url.c_str());
}

GtkWebViewImpl::~GtkWebViewImpl() {
    if (content_) {
        g_signal_handlers_disconnect_by_data(content_, this);
        g_object_unref(content_);
    }
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (widget_) g_object_unref(widget_);
}

Window& GtkWebViewImpl::window() { return *window_; }

void GtkWebViewImpl::close() {
    if (!widget_ || window_->main() == this) return;
    GtkWidget* widget = widget_;
    std::string label = label_;
    gtk_widget_destroy(widget);
    app_->view_gone(label);
    auto& children = window_->children();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() == this) {
            // Released after this call returns.
            auto* owned = it->release();
            children.erase(it);
            post_to_main([owned] { delete owned; });
            return;
        }
    }
}

void GtkWebViewImpl::evaluate(std::string script, std::function<void(std::expected<std::string, std::string>)> done) {
    if (!view_) {
        done(std::unexpected("web view closed"));
        return;
    }
    auto* boxed = new std::function<void(std::expected<std::string, std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, world(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::expected<std::string, std::string>)>> callback(
                static_cast<std::function<void(std::expected<std::string, std::string>)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string message = error ? error->message : "evaluation failed";
                if (error) g_error_free(error);
                (*callback)(std::unexpected(message));
                return;
            }
            char* json = jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*callback)(text);
        },
        boxed);
}

gboolean GtkWebViewImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    view->app_->handle_message(*view, value, reply);
    return TRUE;
}

gboolean GtkWebViewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // No page opens a window of its own.
        if (view->new_window_) view->new_window_();
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        bool allowed = view->navigation_ ? view->navigation_(target) : Application::is_own_origin(target);
        if (!allowed) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // Nothing is downloaded: what the view cannot show is dropped.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// --- window ---------------------------------------------------------------

GtkWindowImpl::GtkWindowImpl(GtkApp* app, WindowOptions options) : app_(app), label_(options.view.label) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    if (options.min_width || options.min_height) {
        GdkGeometry hints{};
        hints.min_width = options.min_width.value_or(1);
        hints.min_height = options.min_height.value_or(1);
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window_), options.always_on_top);
    if (options.view.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
    }
    if (!options.owner.empty()) {
        if (auto* owner = app->window(options.owner))
            gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(owner->native_handle()));
    }
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    main_ = std::make_unique<GtkWebViewImpl>(app, this, std::move(options.view));
    gtk_container_add(GTK_CONTAINER(overlay_), main_->widget());
    gtk_widget_show_all(overlay_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
    if (options.visible) gtk_widget_show(window_);
}

GtkWindowImpl::~GtkWindowImpl() {
    children_.clear();
    main_.reset();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
}

void GtkWindowImpl::set_theme(std::optional<bool> dark) {
    // GTK 3 has one theme preference for the whole program.
    GtkSettings* settings = gtk_settings_get_default();
    if (!app_->system_dark_) {
        gboolean current = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
        app_->system_dark_ = current;
    }
    gboolean value = dark ? (*dark ? TRUE : FALSE) : *app_->system_dark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", value, nullptr);
}

std::expected<WebView*, std::string> GtkWindowImpl::add_child(WebViewOptions options) {
    if (!window_) return std::unexpected("window closed");
    if (options.label.empty() || app_->find_view(options.label)) return std::unexpected("label in use: " + options.label);
    int x = options.x, y = options.y, width = options.width, height = options.height;
    auto child = std::make_unique<GtkWebViewImpl>(app_, this, std::move(options));
    GtkWidget* widget = child->widget();
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_widget_set_valign(widget, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget);
    child->set_bounds(x, y, width, height);
    gtk_widget_show(widget);
    children_.push_back(std::move(child));
    return children_.back().get();
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    return window->app_->window_event(*window, WindowEvent::close_requested) ? TRUE : FALSE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (!window->window_) return;
    g_signal_handlers_disconnect_by_data(window->window_, window);
    g_object_unref(window->window_);
    window->window_ = nullptr;
    window->main_->forget_widget();
    for (auto& child : window->children_) child->forget_widget();
    window->app_->window_destroyed(window);
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    Size size = window->inner_size();
    if (size.width != window->last_size_.width || size.height != window->last_size_.height) {
        window->last_size_ = size;
        window->app_->window_event(*window, WindowEvent::resized);
        json::Object payload;
        payload.push_back({"width", json::Value::from_i64(size.width)});
        payload.push_back({"height", json::Value::from_i64(size.height)});
        window->app_->emit_to(window->label_, ops::kResizedEvent, json::Value(std::move(payload)));
    }
    return FALSE;
}

gboolean GtkWindowImpl::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (event->changed_mask & GDK_WINDOW_STATE_FOCUSED) window->app_->window_event(*window, WindowEvent::focus_changed);
    return FALSE;
}

// --- application ----------------------------------------------------------

GtkApp::GtkApp(AppConfig config) : Application(config.identity), config_(std::move(config)) {
    std::string base = std::string(g_get_user_data_dir()) + "/" + identity().identifier;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + identity().identifier;
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, kScheme.data(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.data());
}

GtkApp::~GtkApp() {
    windows_.clear();
    if (context_) g_object_unref(context_);
}

std::expected<Window*, std::string> GtkApp::create_window(WindowOptions options) {
    const std::string label = options.view.label;
    if (label.empty()) return std::unexpected("a window needs a label");
    if (windows_.contains(label) || find_view(label)) return std::unexpected("label in use: " + label);
    auto window = std::make_unique<GtkWindowImpl>(this, std::move(options));
    auto* raw = window.get();
    windows_.emplace(label, std::move(window));
    return raw;
}

void GtkApp::view_gone(const std::string& label) {
    std::lock_guard lock(listeners_mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.web_view_label == label; });
}

void GtkApp::window_destroyed(GtkWindowImpl* window) {
    window_event(*window, WindowEvent::destroyed);
    view_gone(window->main()->label());
    for (auto& child : window->children()) view_gone(child->label());
    auto it = windows_.find(window->label());
    if (it == windows_.end() || it->second.get() != window) return;
    auto* owned = it->second.release();
    windows_.erase(it);
    // Freed once GTK is done with the signal.
    post_to_main([owned] { delete owned; });
    if (windows_.empty() && !(exit_handler_ && exit_handler_())) quit();
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedAsset> served;
    if (uri && Application::is_own_origin(uri) && app->config_.assets)
        served = serve_asset(*app->config_.assets, path ? path : "/", app->config_.policy);
    if (!served) {
        GInputStream* empty = g_memory_input_stream_new();
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(empty);
        return;
    }
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->mime_type.c_str());
    if (served->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void GtkApp::handle_message(GtkWebViewImpl& view, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto state = std::make_shared<Responder::State>();
    state->app = this;
    state->reply = webkit_script_message_reply_ref(reply);
    state->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    Responder responder(state);

    std::optional<json::Value> message;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        auto parsed = json::parse_tree(text ? text : "");
        g_free(text);
        if (parsed && parsed->kind() == json::Kind::object) message = std::move(*parsed);
    }
    const json::Value* command = message ? message->find("cmd") : nullptr;
    const json::Value* args = message ? message->find("args") : nullptr;
    if (!command || command->kind() != json::Kind::string || !args || args->kind() != json::Kind::object) {
        responder.reject(json::Value("invalid invoke message"));
        return;
    }

    Invocation invocation{command->as_string(), *args, view.window().label(), view.label(), view.url(), {}, responder, this};
    CallOrigin origin;
    origin.local = Application::is_own_origin(invocation.url);
    if (!origin.local) origin.url = text::parse_url(invocation.url);
    std::optional<std::vector<CommandGrant>> grants;
    if (config_.access)
        grants = check_access(*config_.access, invocation.command, invocation.window_label, invocation.web_view_label,
                              origin);
    if (!grants) {
        responder.reject(json::Value(refusal_text(invocation.command)));
        return;
    }
    invocation.grants = std::move(*grants);
    if (run_framework_operation(invocation)) return;
    if (dispatcher_ && dispatcher_(invocation)) return;
    responder.reject(json::Value("Command " + invocation.command + " not found"));
}

bool GtkApp::run_framework_operation(Invocation& invocation) {
    const std::string& name = invocation.command;
    const Responder& responder = invocation.responder;
    if (name.find(':') == std::string::npos) return false;
    auto ok = [&](json::Value value) { responder.resolve(value); };
    if (name == ops::kAppName) return ok(json::Value(identity().name)), true;
    if (name == ops::kAppVersion) return ok(json::Value(identity().version)), true;
    if (name == ops::kAppIdentifier) return ok(json::Value(identity().identifier)), true;

    if (name == ops::kEventListen) {
        const json::Value* event = invocation.args.find("event");
        const json::Value* handler = invocation.args.find("handler");
        const json::Value* target = invocation.args.find("target");
        // Target: {"kind": "any"} (also when absent) or {"kind": "window", "label": L}.
        std::optional<std::optional<std::string>> wanted;
        if (!target || target->is_null()) {
            wanted.emplace();
        } else if (target->kind() == json::Kind::object) {
            const json::Value* kind = target->find("kind");
            const json::Value* label = target->find("label");
            if (kind && kind->kind() == json::Kind::string && kind->as_string() == "any")
                wanted.emplace();
            else if (kind && kind->kind() == json::Kind::string && kind->as_string() == "window" && label &&
                     label->kind() == json::Kind::string)
                wanted.emplace(label->as_string());
        }
        if (!event || event->kind() != json::Kind::string || !handler || handler->kind() != json::Kind::number ||
            handler->as_number().cls != json::NumberClass::unsigned_integer || !wanted) {
            responder.reject(json::Value("invalid arguments for " + name));
            return true;
        }
        std::lock_guard lock(listeners_mutex_);
        Listener listener{next_listener_++, event->as_string(), invocation.web_view_label, handler->as_number().u,
                          *wanted};
        listeners_.push_back(listener);
        ok(json::Value::from_u64(listener.id));
        return true;
    }
    if (name == ops::kEventUnlisten) {
        const json::Value* id = invocation.args.find("id");
        if (!id || id->kind() != json::Kind::number || id->as_number().cls != json::NumberClass::unsigned_integer) {
            responder.reject(json::Value("invalid arguments for " + name));
            return true;
        }
        std::lock_guard lock(listeners_mutex_);
        std::erase_if(listeners_, [&](const Listener& l) {
            return l.id == id->as_number().u && l.web_view_label == invocation.web_view_label;
        });
        ok(json::Value(nullptr));
        return true;
    }

    if (name.starts_with("window:")) {
        // A page acts on its own window only.
        Window* window = this->window(invocation.window_label);
        const json::Value* label = invocation.args.find("label");
        if (label && label->kind() == json::Kind::string && label->as_string() != invocation.window_label) window = nullptr;
        if (!window) {
            responder.reject(json::Value("window not found"));
            return true;
        }
        if (name == ops::kWindowIsFullscreen) return ok(json::Value(window->is_fullscreen())), true;
        if (name == ops::kWindowIsMaximized) return ok(json::Value(window->is_maximized())), true;
        if (name == ops::kWindowMinimize) return window->minimize(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowToggleMaximize || name == ops::kWindowDragToggleMaximize)
            return window->toggle_maximize(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowStartDragging) return window->start_dragging(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowClose) {
            ok(json::Value(nullptr));
            std::string window_label = invocation.window_label;
            post_to_main([this, window_label] {
                if (auto* w = this->window(window_label)) w->close();
            });
            return true;
        }
    }
    return false;
}

void GtkApp::deliver(std::optional<std::string> target, std::string_view event, const json::Value& payload) {
    std::vector<std::pair<std::string, std::string>> calls;  // web view, script data
    {
        std::lock_guard lock(listeners_mutex_);
        for (const auto& listener : listeners_) {
            if (listener.event != event) continue;
            bool wanted = target ? (listener.web_view_label == *target && (!listener.target || listener.target == target)) ||
                                       listener.target == target
                                 : !listener.target;
            if (!wanted) continue;
            std::string data = "{\"event\":";
            json::write_string(data, listener.event);
            data += ",\"id\":" + std::to_string(listener.id) + ",\"payload\":" + text_of(payload) + "}";
            calls.emplace_back(listener.web_view_label, std::to_string(listener.callback) + "\n" + data);
        }
    }
    post_to_main([this, calls = std::move(calls)] {
        for (const auto& [label, packed] : calls) {
            auto newline = packed.find('\n');
            run_callback(label, std::stoull(packed.substr(0, newline)), packed.substr(newline + 1));
        }
    });
}

}  // namespace

// --- responder, channel ----------------------------------------------------

Responder::State::~State() {
    auto* pending = reply;
    auto* held = context;
    if (pending || held) {
        post_to_main([pending, held] {
            if (pending) webkit_script_message_reply_unref(pending);
            if (held) g_object_unref(held);
        });
    }
}

namespace {

void answer(const std::shared_ptr<Responder::State>& state, bool ok, const json::Value& value) {
    if (!state || state->answered.exchange(true)) return;
    std::string text = answer_text(ok, value);
    WebKitScriptMessageReply* reply = std::exchange(state->reply, nullptr);
    JSCContext* context = std::exchange(state->context, nullptr);
    post_to_main([reply, context, text = std::move(text)] {
        JSCValue* result = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        g_object_unref(context);
        webkit_script_message_reply_unref(reply);
    });
}

}  // namespace

void Responder::resolve(const json::Value& value) const { answer(state_, true, value); }
void Responder::reject(const json::Value& value) const { answer(state_, false, value); }
bool Responder::answered() const { return state_ && state_->answered.load(); }

void Channel::send(const json::Value& message) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    std::string data = "{\"index\":" + std::to_string(state_->next_index++) + ",\"message\":" + json::to_text(message) + "}";
    auto* app = state_->app;
    post_to_main([app, label = state_->web_view_label, id = state_->callback, data = std::move(data)] {
        app->run_callback(label, id, data);
    });
}

void Channel::close() const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    std::string data = "{\"index\":" + std::to_string(state_->next_index) + ",\"end\":true}";
    auto* app = state_->app;
    post_to_main([app, label = state_->web_view_label, id = state_->callback, data = std::move(data)] {
        app->run_callback(label, id, data);
    });
}

std::optional<Channel> Invocation::channel(std::string_view key) const {
    // A channel travels as {"$channel": callback id}.
    const json::Value* value = args.find(key);
    if (!value || value->kind() != json::Kind::object || value->as_object().size() != 1) return std::nullopt;
    const json::Value* id = value->find("$channel");
    if (!id || id->kind() != json::Kind::number || id->as_number().cls != json::NumberClass::unsigned_integer)
        return std::nullopt;
    auto state = std::make_shared<Channel::State>();
    state->app = static_cast<GtkApp*>(app);
    state->web_view_label = web_view_label;
    state->callback = id->as_number().u;
    return Channel(std::move(state));
}

// --- statics ------------------------------------------------------------------

std::expected<std::unique_ptr<Application>, std::string> Application::create(AppConfig config) {
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open a display");
    return std::unique_ptr<Application>(new GtkApp(std::move(config)));
}

std::string Application::asset_url(std::string_view page) {
    std::string url = std::string(kScheme) + "://" + std::string(kHost) + "/";
    if (page.starts_with('/')) page.remove_prefix(1);
    return url + std::string(page);
}

bool Application::is_own_origin(std::string_view url) {
    const std::string prefix = std::string(kScheme) + "://" + std::string(kHost);
    if (!url.starts_with(prefix)) return false;
    auto rest = url.substr(prefix.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

const Identity& Application::identity() const { return identity_; }

}  // namespace vantor::framework
