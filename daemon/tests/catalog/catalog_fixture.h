#pragma once

// The catalogue client's tests against the platform stand-in over TLS: one
// stand-in per suite, a client on its three origins, its request log, and a
// session the test installs, signs out, closes or lets expire.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "catalog/handlers.h"
#include "game_page/game_page.h"
#include "json/codec.h"
#include "tests/support/platform_standin.h"
#include "tests/support/test_sessions.h"

namespace vantor::catalog {

namespace asio = boost::asio;
using namespace std::chrono_literals;

using TestSessions = test::TestSessions;

class CatalogTest : public ::testing::Test {
public:
    static testing::PlatformStandIn* standin_;

protected:
    static void SetUpTestSuite() {
        standin_ = new testing::PlatformStandIn();
        std::ifstream in(standin_->endpoints_file());
        std::stringstream text;
        text << in.rdbuf();
        auto endpoints = *json::parse_tree(text.str());
        cdn_ = endpoints.find("cdn_origin")->as_string();
        media_ = endpoints.find("creator_media_origin")->as_string();
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        standin_->reset();
        catalog_ = *PublicCatalog::for_bases(api() + "/", cdn_ + "/", media_ + "/",
                                             PublicCatalog::make_client(standin_->ca_bundle()));
    }

    static std::string api() { return standin_->origin(); }
    static void script(const std::string& json) { standin_->script(json); }
    static json::Value log() { return *json::parse_tree(standin_->log()); }
    static std::size_t logged() { return log().as_array().size(); }
    static std::optional<std::string> header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            std::string key = pair.as_array()[0].as_string();
            std::ranges::transform(key, key.begin(), ::tolower);
            if (key == name) return pair.as_array()[1].as_string();
        }
        return std::nullopt;
    }
    static std::vector<std::string> paths() {
        std::vector<std::string> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) out.push_back(entry.find("path")->as_string());
        return out;
    }

    // One run time for the whole test: the HTTP client stays on the run
    // time of its first send.
    template <typename T>
    T run(asio::awaitable<T> work) {
        io_.restart();
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) io_.run_one();
        return future.get();
    }
    Read<Fetched> fetch_json(const PublicCatalog& client, const std::string& url) {
        return run(client.fetch_resource(url, kJsonBodyLimit, false));
    }
    // Some action on the run time after `delay`, while a read goes on.
    void after(std::chrono::milliseconds delay, std::function<void()> action) {
        asio::co_spawn(
            io_,
            [delay, action]() -> asio::awaitable<void> {
                asio::steady_timer timer(co_await asio::this_coro::executor, delay);
                co_await timer.async_wait(asio::use_awaitable);
                action();
            },
            asio::detached);
    }

    static std::string cdn_;
    static std::string media_;
    asio::io_context io_;
    PublicCatalog catalog_ = *PublicCatalog::for_bases("https://a/", "https://b/", "https://c/", nullptr);
};
inline testing::PlatformStandIn* CatalogTest::standin_ = nullptr;
inline std::string CatalogTest::cdn_;
inline std::string CatalogTest::media_;

inline std::string json_answer(const std::string& path, int status, const std::string& type,
                               const std::string& extra = "") {
    std::string headers = type.empty() ? "[]" : R"([["Content-Type",")" + type + R"("]])";
    return R"({"path":")" + path + R"(","status":)" + std::to_string(status) + R"(,"headers":)" + headers +
           R"(,"body":"{}")" + extra + "}";
}

inline std::string escape(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}
inline void answer_json(const std::string& path, const std::string& body, const std::string& extra = "") {
    CatalogTest::standin_->script(R"({"path":")" + path +
                                  R"(","headers":[["Content-Type","application/json"]],"body":")" + escape(body) +
                                  "\"" + extra + "}");
}

}  // namespace vantor::catalog
