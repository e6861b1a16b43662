// The test builds' web plumbing in real WebKitGTK views under a virtual
// display (with-display.sh): the stand-in's ".vantor.test" pages through its
// proxy, its server certificate trusted for those names alone. One suite per
// process: the application's proxy is set when it starts.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "json/value.h"
#include "native/test_build/web_hosts.h"
#include "window_support.h"
// After the window helpers, whose "testing" is gtest's.
#include "tests/support/platform_standin.h"

namespace vantor::ui {
namespace {

using namespace test;

// The application of this process, made on first use with the endpoints
// file named by VANTOR_PLATFORM_ENDPOINTS.
framework::Application& web_app() {
    static std::unique_ptr<framework::Application> instance = [] {
        framework::AppConfig config = ui::test::fixture_app_config();
        config.test_web_hosts = web_hosts::test_web_hosts();
        if (!config.test_web_hosts) std::abort();
        auto created = framework::Application::create(std::move(config));
        if (!created) std::abort();
        (*created)->set_exit_handler([] { return true; });
        return std::move(*created);
    }();
    return *instance;
}

WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) found = find_web_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// A window on an outside address, and what became of its loads: the
// addresses whose certificate stayed refused, and those that failed.
class PageWindow {
public:
    explicit PageWindow(const std::string& url) {
        framework::WindowOptions options;
        options.view.label = "web-hosts-" + std::to_string(++count_);
        options.view.url = url;
        options.view.navigation = [](std::string_view target) { return target.starts_with("https://"); };
        options.title = "Web hosts";
        options.width = 800;
        options.height = 600;
        auto window = web_app().create_window(std::move(options));
        EXPECT_TRUE(window) << (window ? "" : window.error());
        window_ = *window;
        // After the program's handler: reached only when it left the refusal alone.
        native_ = find_web_view(GTK_WIDGET(window_->native_handle()));
        g_signal_connect(native_, "load-failed-with-tls-errors",
                         G_CALLBACK(+[](WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags,
                                        gpointer self) -> gboolean {
                             static_cast<PageWindow*>(self)->refused.emplace_back(uri);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(
            native_, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer self) -> gboolean {
                static_cast<PageWindow*>(self)->failed.emplace_back(uri);
                return FALSE;
            }),
            this);
    }
    ~PageWindow() {
        g_signal_handlers_disconnect_by_data(native_, this);
        std::string label = window_->label();
        window_->destroy();
        pump_until([&] { return web_app().window(label) == nullptr; }, 5);
    }
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    framework::WebView& view() { return window_->web_view(); }

    std::vector<std::string> refused;
    std::vector<std::string> failed;

private:
    static inline int count_ = 0;
    framework::Window* window_ = nullptr;
    WebKitWebView* native_ = nullptr;
};

json::Value parsed(const std::string& text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// The logged requests for this path, by the Host they named.
std::vector<std::string> hosts_asking_for(testing::PlatformStandIn& standin, const std::string& path) {
    std::vector<std::string> hosts;
    const json::Value log = parsed(standin.log());
    for (const auto& entry : log.as_array()) {
        const json::Value* logged = entry.find("path");
        if (!logged || logged->as_string() != path) continue;
        for (const auto& header : entry.find("headers")->as_array()) {
            if (header.as_array()[0].as_string() == "Host") hosts.push_back(header.as_array()[1].as_string());
        }
    }
    return hosts;
}

constexpr const char* kSitePage = "document.getElementById('site') !== null";

// The program's own settings from the stand-in's endpoints file, and its
// proxy, as the program runs.
class StandInWebHosts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new testing::PlatformStandIn();
        ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin_->endpoints_file().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override { standin_->reset(); }
    static inline testing::PlatformStandIn* standin_ = nullptr;
};

TEST_F(StandInWebHosts, TheHostsComeFromTheEndpointsFile) {
    EXPECT_EQ(web_hosts::website_origin_for_challenge(), "https://www.vantor.test");
    EXPECT_EQ(web_hosts::captcha_origin(), "https://captcha.vantor.test");
    auto hosts = web_hosts::test_web_hosts();
    ASSERT_TRUE(hosts);
    EXPECT_TRUE(hosts->proxy.starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(hosts->certificate_file.ends_with("/server.crt"));
    EXPECT_EQ(hosts->host_suffix, ".vantor.test");
}

TEST_F(StandInWebHosts, TheWebsiteLoadsThroughTheProxy) {
    PageWindow page("https://www.vantor.test/");
    EXPECT_TRUE(wait_for(page.view(), kSitePage));
    EXPECT_EQ(eval(page.view(), "return location.href;"), "\"https://www.vantor.test/\"");
    EXPECT_EQ(hosts_asking_for(*standin_, "/"), std::vector<std::string>{"www.vantor.test"});
    bool tunnelled = false;
    const json::Value log = parsed(standin_->call("GET", "/proxy/log", ""));
    for (const auto& entry : log.as_array())
        tunnelled |= entry.find("target")->as_string() == "www.vantor.test:443" && entry.find("allowed")->as_bool();
    EXPECT_TRUE(tunnelled);
}

TEST_F(StandInWebHosts, EveryAddressGoesThroughTheProxy) {
    // The stand-in's own address, with the same certificate: the proxy refuses it.
    const std::string url = standin_->origin() + "/";
    PageWindow page(url);
    EXPECT_TRUE(pump_until([&] { return !page.failed.empty(); }, 45));
    EXPECT_TRUE(hosts_asking_for(*standin_, "/").empty());
    bool refused = false;
    const json::Value log = parsed(standin_->call("GET", "/proxy/log", ""));
    for (const auto& entry : log.as_array())
        refused |=
            entry.find("target")->as_string() == url.substr(8, url.size() - 9) && !entry.find("allowed")->as_bool();
    EXPECT_TRUE(refused);
}

// A proxy of the test's own that tunnels each named target to a port of
// 127.0.0.1, whatever its name: the certificate rule is then all that
// decides.
class OpenProxy {
public:
    explicit OpenProxy(std::map<std::string, int> targets) : targets_(std::move(targets)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        std::thread([this] {
            for (int client; (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                std::thread([this, client] { tunnel(client); }).detach();
        }).detach();
    }
    // Lives as long as the process: its threads may still be tunnelling.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static int connect_to(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        return -1;
    }
    static void copy(int from, int to) {
        char buffer[16384];
        for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;) {
            if (::write(to, buffer, static_cast<std::size_t>(n)) != n) break;
        }
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }
    void tunnel(int client) {
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && head.size() < 8192 && ::read(client, &c, 1) == 1) head.push_back(c);
        // "CONNECT host:port HTTP/1.1"
        auto first = head.find(' ');
        auto second = head.find(' ', first + 1);
        std::string target = first == std::string::npos ? "" : head.substr(first + 1, second - first - 1);
        auto it = targets_.find(target);
        int upstream = it == targets_.end() ? -1 : connect_to(it->second);
        const std::string answer =
            upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n" : "HTTP/1.1 403 Forbidden\r\n\r\n";
        if (::write(client, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) && upstream >= 0) {
            std::thread back([client, upstream] { copy(upstream, client); });
            copy(client, upstream);
            back.join();
        }
        if (upstream >= 0) ::close(upstream);
        ::close(client);
    }

    std::map<std::string, int> targets_;
    int listener_ = -1;
    int port_ = 0;
};

// The program's certificate rule behind a proxy that lets anything through:
// the stand-in's certificate opens its ".vantor.test" names, and nothing
// else; a ".vantor.test" name with another certificate stays refused.
class TestHostCertificate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new testing::PlatformStandIn();
        other_ = new testing::PlatformStandIn();  // its own CA and certificate
        const std::string own = "127.0.0.1:" + std::to_string(standin_->port());
        proxy_ = new OpenProxy({{"www.vantor.test:443", standin_->port()},
                                {own, standin_->port()},
                                {"other.vantor.test:443", other_->port()}});
        std::ifstream in(standin_->endpoints_file());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto at = text.find("\"web_proxy\": \"") + 14;
        text.replace(at, text.find('"', at) - at, proxy_->url());
        endpoints_ = new testing::TempDir();
        auto file = endpoints_->path() / "endpoints.json";
        std::ofstream(file) << text;
        ::setenv("VANTOR_PLATFORM_ENDPOINTS", file.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete standin_;
        delete other_;
        delete endpoints_;
    }
    void SetUp() override { standin_->reset(); }
    static inline testing::PlatformStandIn* standin_ = nullptr;
    static inline testing::PlatformStandIn* other_ = nullptr;
    static inline OpenProxy* proxy_ = nullptr;  // left to the end of the process
    static inline testing::TempDir* endpoints_ = nullptr;
};

TEST_F(TestHostCertificate, TheStandInsNamesLoadAfterTheirCertificateIsAllowed) {
    PageWindow page("https://www.vantor.test/");
    EXPECT_TRUE(wait_for(page.view(), kSitePage));
    EXPECT_TRUE(page.refused.empty());
    EXPECT_EQ(hosts_asking_for(*standin_, "/"), std::vector<std::string>{"www.vantor.test"});
}

TEST_F(TestHostCertificate, OtherNamesAndOtherCertificatesStayRefused) {
    const std::string cases[] = {
        standin_->origin() + "/",      // the same certificate, for an address
        "https://other.vantor.test/",  // a ".vantor.test" name, another certificate
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        PageWindow page(url);
        EXPECT_TRUE(pump_until([&] { return !page.failed.empty(); }, 45));
        EXPECT_EQ(page.refused, std::vector<std::string>{url});
        EXPECT_EQ(eval(page.view(), "return document.getElementById('site') !== null;"), "false");
    }
    EXPECT_TRUE(hosts_asking_for(*standin_, "/").empty());
    EXPECT_EQ(other_->log(), "[]");
}

}  // namespace
}  // namespace vantor::ui
