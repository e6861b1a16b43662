#pragma once

// libcurl, loaded when the first request goes out rather than when the
// program starts: it brings some thirty libraries of its own (TLS, Kerberos,
// LDAP, SSH), whose loading and set-up the start would otherwise wait for.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace vantor::http {

struct CurlLibrary {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* easy);
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
    CURLcode (*easy_pause)(CURL* easy, int bitmask);
    CURLcode (*easy_perform)(CURL* easy);
    const char* (*easy_strerror)(CURLcode code);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM* multi);
    CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_socket_action)(CURLM* multi, curl_socket_t fd, int events, int* running);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// Loads libcurl and sets up its global state, once for the process; none
// when the library or one of its functions is missing, or its set-up failed.
const CurlLibrary* curl_library();

}  // namespace vantor::http
