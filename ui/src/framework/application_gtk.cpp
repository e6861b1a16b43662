// The GTK 3 and WebKitGTK side of the application: the main loop, posting
// to the main thread, the windows by label and per-feature state.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "framework/display_environment.h"
#include "framework/gtk_private.h"

namespace vantor::framework {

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

namespace {

// The program's own folder, made 0700 (with any missing parents) before
// WebKit writes into it; one left 0755 by an older run is made private too.
void make_private_folder(const std::string& path) {
    if (g_mkdir_with_parents(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);
}

}  // namespace

GtkApp::GtkApp(AppConfig config) : Application(config.identity), config_(std::move(config)) {
    std::string base = std::string(g_get_user_data_dir()) + "/" + identity().identifier;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + identity().identifier;
    make_private_folder(base);
    make_private_folder(cache);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                     "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    serve_own_scheme(this);
    // No page saves a file: every download is cancelled as it starts.
    g_signal_connect(
        context_, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
    if (automated()) allow_automation();
    use_test_web_hosts();
    use_window_icons();
}

void GtkApp::use_window_icons() {
    GList* icons = nullptr;
    for (const auto& icon : config_.window_icons) {
        if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
            continue;
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        icons = g_list_append(icons, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                               icon.height, icon.width * 4));
        g_bytes_unref(bytes);
    }
    // The default of every window, dialogs included.
    if (icons) gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

bool GtkApp::automated() const {
#if defined(VANTOR_WEB_AUTOMATION)
    return config_.automation;
#else
    return false;
#endif
}

// A WebDriver session drives the main window itself: the program has one
// page to test, and its commands answer only there.
void GtkApp::allow_automation() {
#if defined(VANTOR_WEB_AUTOMATION)
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         auto* app = static_cast<GtkApp*>(self);
                         WebKitApplicationInfo* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, app->identity().name.c_str());
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer owner) -> WebKitWebView* {
                                              GtkWebViewImpl* view = static_cast<GtkApp*>(owner)->find_view("main");
                                              return view ? WEBKIT_WEB_VIEW(view->widget()) : nullptr;
                                          }),
                                          self);
                     }),
                     this);
#endif
}

// The stand-in's pages have ".test" names that only its proxy knows, and a
// certificate of the run's own: every address goes through the proxy, and
// that certificate is trusted for those names alone.
void GtkApp::use_test_web_hosts() {
#if defined(VANTOR_TEST_WEB_HOSTS)
    if (!config_.test_web_hosts) return;
    const auto& hosts = *config_.test_web_hosts;
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(hosts.proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context_),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    test_certificate_ = g_tls_certificate_new_from_file(hosts.certificate_file.c_str(), nullptr);
#endif
}

void GtkApp::watch_test_certificates(WebKitWebView* view) {
#if defined(VANTOR_TEST_WEB_HOSTS)
    if (test_certificate_) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
#else
    (void)view;
#endif
}

gboolean GtkApp::on_tls_errors(WebKitWebView* view, char* failing_uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags, gpointer self) {
#if defined(VANTOR_TEST_WEB_HOSTS)
    auto* app = static_cast<GtkApp*>(self);
    GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
    if (!uri) return FALSE;
    const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    g_uri_unref(uri);
    std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    const std::string& suffix = app->config_.test_web_hosts->host_suffix;
    // Anything else keeps WebKit's refusal (an error page).
    if (scheme != "https" || host.size() <= suffix.size() || !host.ends_with(suffix) ||
        !g_tls_certificate_is_same(certificate, app->test_certificate_))
        return FALSE;
    // The allowance reaches the network process apart from the load, so the
    // load may still meet the old refusal: a few more loads, each later,
    // then the refusal stands.
    constexpr int kLoadsAfterAllowing = 4;
    int& loads = app->test_host_loads_[host];
    if (loads == kLoadsAfterAllowing) {
        std::fprintf(stderr, "test web hosts: %s failed its TLS check again after its certificate was allowed\n",
                     host.c_str());
        return FALSE;
    }
    if (loads++ == 0) {
        webkit_web_context_allow_tls_certificate_for_host(app->context_, certificate, host.c_str());
        webkit_web_view_load_uri(view, failing_uri);
        return TRUE;
    }
    // A view closed in the meantime is not loaded again.
    struct Load {
        GWeakRef view;
        std::string uri;
    };
    auto* load = new Load{{}, failing_uri};
    g_weak_ref_init(&load->view, view);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50u << (loads - 1),
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<Load*>(data);
            if (gpointer live = g_weak_ref_get(&pending->view)) {
                webkit_web_view_load_uri(WEBKIT_WEB_VIEW(live), pending->uri.c_str());
                g_object_unref(live);
            }
            return G_SOURCE_REMOVE;
        },
        load,
        +[](gpointer data) {
            auto* pending = static_cast<Load*>(data);
            g_weak_ref_clear(&pending->view);
            delete pending;
        });
    return TRUE;
#else
    (void)view, (void)failing_uri, (void)certificate, (void)self;
    return FALSE;
#endif
}

GtkApp::~GtkApp() {
    windows_.clear();
    if (context_) g_object_unref(context_);
    if (test_certificate_) g_object_unref(test_certificate_);
}

std::expected<Window*, std::string> GtkApp::create_window(WindowOptions options) {
    const std::string label = options.view.label;
    if (label.empty()) return std::unexpected("a window needs a label");
    if (!is_valid_label(label)) return std::unexpected("invalid label");
    if (windows_.contains(label) || find_view(label)) return std::unexpected("label in use: " + label);
    auto window = std::make_unique<GtkWindowImpl>(this, std::move(options));
    auto* raw = window.get();
    windows_.emplace(label, std::move(window));
    return raw;
}

Window* GtkApp::window(std::string_view label) {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
}

GtkWebViewImpl* GtkApp::find_view(std::string_view label) {
    for (auto& [_, window] : windows_) {
        if (window->main()->label() == label) return window->main();
        for (auto& child : window->children()) {
            if (child->label() == label) return child.get();
        }
    }
    return nullptr;
}

GtkWebViewImpl* GtkApp::find_view(WebKitWebView* view) {
    for (auto& [_, window] : windows_) {
        if (window->main()->view() == view) return window->main();
        for (auto& child : window->children()) {
            if (child->view() == view) return child.get();
        }
    }
    return nullptr;
}

void GtkApp::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
}

void GtkApp::quit() {
    if (loop_) g_main_loop_quit(loop_);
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

void* GtkApp::get_state(std::type_index type) const {
    auto it = states_.find(type);
    return it == states_.end() ? nullptr : it->second.get();
}

// --- statics ------------------------------------------------------------------

std::expected<std::unique_ptr<Application>, std::string> Application::create(AppConfig config) {
    // Everything the program writes is its user's alone (folders 0700, files
    // 0600), and so is what WebKit writes: its network and web processes,
    // started later, inherit this mask, so it holds for the whole program.
    ::umask(077);
    set_display_environment();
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

bool Application::is_valid_label(std::string_view label) {
    return !label.empty() && std::ranges::all_of(label, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '/' || c == ':';
    });
}

const Identity& Application::identity() const { return identity_; }

}  // namespace vantor::framework
