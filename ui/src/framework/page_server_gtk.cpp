// The page server of the program's own scheme: each request answered from
// the asset table, with the policy, to a view on our own origin; anything
// else is not found.

#include "framework/gtk_private.h"

#if defined(VANTOR_TEST_ASSET_OVERLAY)
#include <cstdlib>
#include <fstream>
#include <iterator>
#endif

namespace vantor::framework {

namespace {

#if defined(VANTOR_TEST_ASSET_OVERLAY)
// Test builds: a file under the folder that VANTOR_TEST_ASSET_OVERLAY names
// answers in place of the asset of its path while it is there, and an empty
// one makes the asset not found, so a test can break a chunk in the running
// program and put it back.
void overlay(std::optional<ServedAsset>& served) {
    const char* folder = std::getenv("VANTOR_TEST_ASSET_OVERLAY");
    if (!folder || *folder != '/') return;
    std::ifstream file(std::string(folder) + served->key, std::ios::binary);
    if (!file) return;
    std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (body.empty())
        served.reset();
    else
        served->body = std::move(body);
}
#endif

// The asset that answers `path` on our own origin, as the page server
// answers it; nothing when none does.
std::optional<ServedAsset> own_asset(const AppConfig& config, std::string_view path) {
    if (!config.assets) return std::nullopt;
    auto served = serve_asset(*config.assets, path, config.policy);
#if defined(VANTOR_TEST_ASSET_OVERLAY)
    if (served) overlay(served);
#endif
    return served;
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, guint status, const char* reason,
            const std::string& mime_type, const std::optional<std::string>& policy) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime_type.c_str());
    // The type we name is the type it is, whatever the bytes look like.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* app = static_cast<GtkApp*>(user_data);
    const AppConfig& config = app->config();
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A page of another origin (a remote page in a child view) gets nothing
    // of ours, not even as a script or a style sheet.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    GtkWebViewImpl* view = requester ? app->find_view(requester) : nullptr;
    std::optional<ServedAsset> served;
    if (view && view->on_own_origin() && uri && Application::is_own_origin(uri))
        served = own_asset(config, path ? path : "/");
    if (!served) {
        GInputStream* empty = g_memory_input_stream_new();
        finish(request, empty, 0, 404, "Not Found", "text/plain",
               config.policy.empty() ? std::nullopt : std::optional<std::string>(config.policy));
        g_object_unref(empty);
        return;
    }
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), 200, "OK", served->mime_type,
           served->content_security_policy);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

bool GtkApp::serves_asset(std::string_view path) const {
    if (!path.starts_with('/')) return false;
    auto served = own_asset(config_, path);
    return served && served->key == path;
}

void serve_own_scheme(GtkApp* app) {
    WebKitWebContext* context = app->context();
    webkit_web_context_register_uri_scheme(context, Application::kScheme.data(), on_scheme_request, app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, Application::kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, Application::kScheme.data());
}

}  // namespace vantor::framework
