// Web views: a WebKit view with the bridge and the pages' scripts, its
// navigation and permission rules, and evaluation in its page.

#include <sys/random.h>

#include <algorithm>
#include <chrono>

#include "framework/gtk_private.h"

namespace vantor::framework {

namespace {

// Documents are numbered across the program, so that no callback meant for
// one can run in another.
std::uint64_t next_document = 1;

std::string new_key() {
    unsigned char bytes[16];
    for (std::size_t filled = 0; filled < sizeof bytes;) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0) filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 0xF]);
    }
    return key;
}

std::string own_origin() { return std::string(Application::kScheme) + "://" + std::string(Application::kHost); }

WebKitUserScript* user_script(const std::string& source, const char* world) {
    return world
               ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
               : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// The desktop's double-click time as GTK reads it from the session's settings.
int double_click_time() {
    gint ms = 0;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
    return ms > 0 ? ms : 400;
}

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(GtkApp* app, GtkWindowImpl* window, WebViewOptions options)
    : app_(app),
      window_(window),
      label_(options.label),
      isolated_(options.isolated_bridge),
      // Outside pages get the bridge only in the isolated world, and only when asked.
      bridge_(Application::is_own_origin(options.url) || isolated_),
      own_pages_(Application::is_own_origin(options.url) && !isolated_),
      init_scripts_(std::move(options.init_scripts)),
      navigation_(std::move(options.navigation)),
      new_window_(std::move(options.new_window)),
      permissions_(options.permissions) {
    content_ = webkit_user_content_manager_new();
    if (bridge_) {
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler.data(),
                                                                               world());
        g_signal_connect(content_, "script-message-with-reply-received::vantor", G_CALLBACK(on_message), this);
    }
    prepare_document();
    const gboolean automated = app_->automated() && label_ == "main";
    // Autoplay is a policy of the view, fixed when it is made, not a request.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay", permissions_.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
    widget_ =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->context(), "user-content-manager", content_,
                                "is-controlled-by-automation", automated, "website-policies", policies, nullptr));
    g_object_unref(policies);
    view_ = WEBKIT_WEB_VIEW(widget_);
    g_object_ref_sink(widget_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // A page brought back from the cache would hold an earlier load's secret.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // Composited (GL) layers double the web process's memory for pages that
    // are mostly still; software painting keeps them light.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    app_->watch_test_certificates(view_);
    webkit_web_view_load_uri(view_, options.url.c_str());
}

void GtkWebViewImpl::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    std::string_view kind = "web_process_terminated";
    if (reason == WEBKIT_WEB_PROCESS_CRASHED) kind = "web_process_crashed";
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) kind = "web_process_exceeded_memory_limit";
    if (view->app_->process_failure_) view->app_->process_failure_(*view, kind);
    // Ended at our own request, it stays ended. Any other end (a crash, the
    // memory limit, or a signal such as the hang-up of the terminal that
    // started the program, which WebKit's processes take even when the
    // program ignores it) would leave the window without its page.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (!view->load_after_loss()) view->page_event(PageEvent::lost);
}

bool GtkWebViewImpl::load_after_loss() {
    if (!view_) return false;
    // A page whose new process dies again at once would be loaded over and
    // over: after one load of our own, a failure before that page has been
    // shown for a while leaves the view as it is. Timed, not counted, so
    // that a program that runs for days comes back from each rare failure;
    // from the page's commit, not from the load, which a busy machine may
    // take many seconds to show.
    constexpr auto kSettle = std::chrono::seconds(10);
    if (load_after_loss_ &&
        (!load_after_loss_->committed || std::chrono::steady_clock::now() - *load_after_loss_->committed < kSettle))
        return false;
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !*uri) return false;
    load_after_loss_.emplace();
    load_again(uri);
    return true;
}

void GtkWebViewImpl::load_again_for_player() {
    if (!view_) return;
    // Asked for (the player's "Reload window"): the settling starts afresh.
    load_after_loss_.reset();
    std::string uri = committed_url_.empty() ? url() : committed_url_;
    if (!uri.empty()) load_again(uri);
}

void GtkWebViewImpl::load_again(const std::string& uri) {
    own_load_under_way_ = true;
    page_event(PageEvent::own_load_started);
    // Loaded afresh rather than reloaded: a page that came from a form is
    // not sent again.
    webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkWebViewImpl::page_event(PageEvent event) {
    if (own_pages_ && app_->page_handler_) app_->page_handler_(*this, event);
}

gboolean GtkWebViewImpl::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // A load that another one replaced, or one that our rules stopped (a
    // refused download), leaves the page as it was: no failure of it.
    if (error && (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                  error->domain == WEBKIT_POLICY_ERROR))
        return FALSE;
    view->own_load_under_way_ = false;
    view->page_event(PageEvent::lost);
    return FALSE;
}

void GtkWebViewImpl::prepare_document() {
    // The scripts go to the next document that starts; the one shown keeps
    // what it had.
    webkit_user_content_manager_remove_all_scripts(content_);
    if (bridge_) {
        // A frame's navigation in the document on its way out may come
        // between a load's start and its commit: every secret given out
        // since the last commit stays a candidate until the new document
        // names its own.
        constexpr std::size_t kKept = 16;
        if (prepared_.size() == kKept) prepared_.erase(prepared_.begin());
        prepared_.push_back({next_document++, new_key()});
        BridgeMetadata meta{window_->label(),   label_, std::nullopt, prepared_.back().key, prepared_.back().document,
                            own_load_under_way_};
        if (own_pages_) meta.origins = std::vector<std::string>{own_origin()};
        meta.double_click_ms = double_click_time();
        WebKitUserScript* script = user_script(bridge_script(meta), world());
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }
    for (const auto& init : init_scripts_) {
        WebKitUserScript* script = user_script(init.source, init.isolated_world ? kIsolatedWorld.data() : nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }
}

namespace {

bool same_key(std::string_view a, std::string_view b) {
    if (a.empty() || a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

bool GtkWebViewImpl::accepts(std::string_view key) {
    if (loading_) return false;
    if (!key_.empty()) return same_key(key, key_);
    // The first message of the document shown tells which script it got.
    for (const auto& candidate : candidates_) {
        if (!same_key(key, candidate.key)) continue;
        key_ = candidate.key;
        document_ = candidate.document;
        candidates_.clear();
        return true;
    }
    return false;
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
    // Placed by the window's overlay at exactly this rectangle, whatever
    // size the page would like.
    bounds_ = GdkRectangle{x, y, std::max(width, 1), std::max(height, 1)};
    gtk_widget_queue_resize(widget_);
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

void GtkWebViewImpl::run_callback(const PageCallback& call) {
    // Meant for a document that is gone: the one shown never asked for it.
    if (!view_ || call.document != document_) return;
    auto script = callback_script(call.document, call.callback, call.data_json);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world(), nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean GtkWebViewImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    view->app_->handle_message(*view, value, reply);
    return TRUE;
}

bool GtkWebViewImpl::navigation_allowed(std::string_view target) const {
    // A view with our pages' bridge shows nothing else, whatever its rule says.
    if (own_pages_ && !Application::is_own_origin(target)) return false;
    return navigation_ ? navigation_(target) : Application::is_own_origin(target);
}

bool GtkWebViewImpl::response_allowed(WebKitResponsePolicyDecision* decision) const {
    // Nothing is downloaded: what the view cannot show, or what asks to be
    // saved, is dropped.
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        // Anything but a plain "inline", well formed or not, asks for a file.
        if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition")) {
            std::string_view value = disposition;
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            auto end = value.find_first_of("; \t");
            if (g_ascii_strcasecmp(std::string(value.substr(0, end)).c_str(), "inline") != 0) return false;
        }
    }
    const char* uri = webkit_uri_response_get_uri(response);
    if (own_pages_ && webkit_response_policy_decision_is_main_frame_main_resource(decision) &&
        !Application::is_own_origin(uri ? uri : ""))
        return false;
    return true;
}

gboolean GtkWebViewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // Every decision is made here, none left to WebKit's defaults.
    bool allowed = false;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // No page opens a window of its own.
        if (view->new_window_) view->new_window_();
        break;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        allowed = view->navigation_allowed(uri ? uri : "");
        // The document this may start gets a secret of its own.
        if (allowed) view->prepare_document();
        break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        allowed = view->response_allowed(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        break;
    default: break;
    }
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkWebViewImpl::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        view->loading_ = true;
        // WebKit answers an address from its memory cache in a new document
        // too, with bytes that failed (a broken chunk stays broken across a
        // reload): a new document of our pages asks our scheme anew.
        if (view->own_pages_)
            webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(view->app_->context()),
                                              WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
        break;
    case WEBKIT_LOAD_COMMITTED: {
        // The document that now calls is judged by what was recorded here,
        // not by the view's address, which moves as soon as a load starts.
        view->loading_ = false;
        const char* uri = webkit_web_view_get_uri(web_view);
        view->committed_url_ = uri ? uri : "";
        view->document_ = 0;
        view->key_.clear();
        view->candidates_ = std::exchange(view->prepared_, {});
        if (view->load_after_loss_ && !view->load_after_loss_->committed)
            view->load_after_loss_->committed = std::chrono::steady_clock::now();
        // Not our origin in a view of our pages: nothing there may call.
        if (view->own_pages_ && !Application::is_own_origin(view->committed_url_)) view->candidates_.clear();
        // What the earlier document listened to and opened ends with it.
        view->app_->view_gone(view->label_);
        view->page_event(std::exchange(view->own_load_under_way_, false) ? PageEvent::own_load_shown
                                                                         : PageEvent::shown);
        break;
    }
    case WEBKIT_LOAD_FINISHED: view->loading_ = false; break;
    default: break;
    }
}

gboolean GtkWebViewImpl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                         gpointer) {
    // A page is no browser: no navigation, reload or inspector items. A text
    // field keeps its editing items only.
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: break;
        default: webkit_context_menu_remove(menu, item);
        }
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean GtkWebViewImpl::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // Pages get no device, location or notification rights; a view may
    // grant pointer lock, and nothing else.
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request) && view->permissions_.pointer_lock)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace vantor::framework
