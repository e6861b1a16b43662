#include "auth/curl_library.h"

#include <dlfcn.h>

namespace vantor::http {

namespace {

// The soname of the libcurl the build was linked against.
constexpr const char* kSoname = "libcurl.so.4";

template <typename F>
bool find(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(handle, name));
    return into != nullptr;
}

const CurlLibrary* load() {
    // Never closed: the process keeps it to the end.
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static CurlLibrary library{};
    CurlLibrary& l = library;
    const bool complete =
        find(handle, "curl_global_init", l.global_init) && find(handle, "curl_easy_init", l.easy_init) &&
        find(handle, "curl_easy_cleanup", l.easy_cleanup) && find(handle, "curl_easy_setopt", l.easy_setopt) &&
        find(handle, "curl_easy_getinfo", l.easy_getinfo) && find(handle, "curl_easy_pause", l.easy_pause) &&
        find(handle, "curl_multi_init", l.multi_init) && find(handle, "curl_multi_cleanup", l.multi_cleanup) &&
        find(handle, "curl_multi_setopt", l.multi_setopt) &&
        find(handle, "curl_multi_add_handle", l.multi_add_handle) &&
        find(handle, "curl_multi_remove_handle", l.multi_remove_handle) &&
        find(handle, "curl_multi_socket_action", l.multi_socket_action) &&
        find(handle, "curl_multi_info_read", l.multi_info_read) && find(handle, "curl_slist_append", l.slist_append) &&
        find(handle, "curl_slist_free_all", l.slist_free_all);
    if (!complete || l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &library;
}

}  // namespace

const CurlLibrary* curl_library() {
    // Once, whichever thread asks first.
    static const CurlLibrary* const library = load();
    return library;
}

}  // namespace vantor::http
