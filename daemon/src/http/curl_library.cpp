#include "http/curl_library.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace vantor::http {

namespace {

// The soname of the libcurl the build was linked against.
constexpr const char* kSoname = "libcurl.so.4";

// libcurl's allocations, wiped as they are released: its copies of request
// bodies, "Authorization" lines and answers hold passwords and tokens, and
// must not linger in freed memory.
void wiping_free(void* block) {
    if (block == nullptr) return;
    sodium_memzero(block, ::malloc_usable_size(block));
    std::free(block);
}

void* wiping_realloc(void* block, std::size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        wiping_free(block);
        return nullptr;
    }
    // Never grown in place by the allocator: the old block is copied, then
    // wiped and released here.
    const std::size_t had = ::malloc_usable_size(block);
    void* grown = std::malloc(size);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, had < size ? had : size);
    wiping_free(block);
    return grown;
}

char* plain_strdup(const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

using InitMem = CURLcode (*)(long, curl_malloc_callback, curl_free_callback, curl_realloc_callback,
                             curl_strdup_callback, curl_calloc_callback);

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
        find(handle, "curl_easy_init", l.easy_init) && find(handle, "curl_easy_cleanup", l.easy_cleanup) &&
        find(handle, "curl_easy_setopt", l.easy_setopt) && find(handle, "curl_easy_getinfo", l.easy_getinfo) &&
        find(handle, "curl_easy_pause", l.easy_pause) && find(handle, "curl_easy_perform", l.easy_perform) &&
        find(handle, "curl_easy_strerror", l.easy_strerror) && find(handle, "curl_multi_init", l.multi_init) &&
        find(handle, "curl_multi_cleanup", l.multi_cleanup) && find(handle, "curl_multi_setopt", l.multi_setopt) &&
        find(handle, "curl_multi_add_handle", l.multi_add_handle) &&
        find(handle, "curl_multi_remove_handle", l.multi_remove_handle) &&
        find(handle, "curl_multi_socket_action", l.multi_socket_action) &&
        find(handle, "curl_multi_info_read", l.multi_info_read) && find(handle, "curl_slist_append", l.slist_append) &&
        find(handle, "curl_slist_free_all", l.slist_free_all);
    InitMem init_mem = nullptr;
    if (!complete || !find(handle, "curl_global_init_mem", init_mem)) return nullptr;
    if (init_mem(CURL_GLOBAL_DEFAULT, &std::malloc, &wiping_free, &wiping_realloc, &plain_strdup, &std::calloc) !=
        CURLE_OK)
        return nullptr;
    return &library;
}

}  // namespace

const CurlLibrary* curl_library() {
    // Once, whichever thread asks first.
    static const CurlLibrary* const library = load();
    return library;
}

}  // namespace vantor::http
