// Web views: a WebKit view with the bridge and the pages' scripts, its
// navigation and permission rules, and evaluation in its page.

#include <algorithm>

#include "framework/gtk_private.h"

namespace vantor::framework {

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
            isolated_
                ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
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
    widget_ = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->context(), "user-content-manager", content_, nullptr));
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

std::string GtkWebViewImpl::url() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void GtkWebViewImpl::navigate(std::string_view url) {
    if (view_) webkit_web_view_load_uri(view_, std::string(url).c_str());
}

void GtkWebViewImpl::set_bounds(int x, int y, int width, int height) {
    if (!widget_) return;
    gtk_widget_set_margin_start(widget_, x);
    gtk_widget_set_margin_top(widget_, y);
    gtk_widget_set_size_request(widget_, std::max(width, 1), std::max(height, 1));
}

void GtkWebViewImpl::show() {
    if (widget_) gtk_widget_show(widget_);
}

void GtkWebViewImpl::hide() {
    if (widget_) gtk_widget_hide(widget_);
}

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
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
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

void GtkWebViewImpl::run_callback(std::uint64_t id, const std::string& data_json) {
    if (!view_) return;
    auto script = callback_script(id, data_json);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world(), nullptr,
                                        nullptr, nullptr, nullptr);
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
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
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
    default: return FALSE;
    }
}

gboolean GtkWebViewImpl::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Pages get no device, location or notification rights.
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace vantor::framework
