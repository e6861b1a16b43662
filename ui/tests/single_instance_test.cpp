// A second start hands its arguments to the first over the real socket.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "framework/deep_link.h"
#include "framework/single_instance.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantor-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Peer {
        int status = -1;
        std::string out;
    };

    // Runs the peer program while the main loop turns, so the first instance
    // can answer it.
    Peer run_peer(std::vector<std::string> args, const fs::path& cwd) {
        std::vector<char*> argv;
        std::string program = VANTOR_PLUGIN_PEER;
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        GPid pid = 0;
        gint out_fd = -1;
        GError* error = nullptr;
        EXPECT_TRUE(g_spawn_async_with_pipes(cwd.c_str(), argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                             nullptr, &pid, nullptr, &out_fd, nullptr, &error))
            << (error ? error->message : "");
        Peer peer;
        bool done = false;
        struct Ctx {
            Peer* peer;
            bool* done;
        } ctx{&peer, &done};
        g_child_watch_add(
            pid,
            [](GPid, gint status, gpointer data) {
                auto* c = static_cast<Ctx*>(data);
                c->peer->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                *c->done = true;
            },
            &ctx);
        while (!done) g_main_context_iteration(nullptr, TRUE);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) peer.out.append(buffer, static_cast<std::size_t>(n));
        ::close(out_fd);
        g_spawn_close_pid(pid);
        return peer;
    }

    void spin_until(const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
    }

    fs::path dir_;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsAndDirectoryToTheFirst) {
    std::vector<InstanceArguments> received;
    auto first = SingleInstance::acquire("games.vantor.test", {{"vantor"}, "/"},
                                         [&](const InstanceArguments& a) { received.push_back(a); });
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
    EXPECT_EQ(fs::status(std::get<0>(*first)->socket_path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::path cwd = dir_ / "somewhere with spaces";
    fs::create_directory(cwd);
    auto peer =
        run_peer({"instance", "games.vantor.test", "vantor-desktop://game/abc", "--background", "", "é \n"}, cwd);
    EXPECT_EQ(peer.status, 0);
    EXPECT_EQ(peer.out, "handed-over\n");
    spin_until([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args,
              (std::vector<std::string>{VANTOR_PLUGIN_PEER, "vantor-desktop://game/abc", "--background", "", "é \n"}));
    EXPECT_EQ(received[0].cwd, cwd.string());
}

TEST_F(SingleInstanceTest, LaterStartsArriveInTheOrderTheyCame) {
    std::vector<std::string> links;
    auto first = SingleInstance::acquire("games.vantor.test", {}, [&](const InstanceArguments& a) {
        links.push_back(a.args.size() > 1 ? a.args[1] : "");
    });
    ASSERT_TRUE(first.has_value());
    for (auto link : {"one", "two", "three"})
        EXPECT_EQ(run_peer({"instance", "games.vantor.test", link}, dir_).out, "handed-over\n");
    spin_until([&] { return links.size() == 3; });
    EXPECT_EQ(links, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceAStartIsTheFirstEvenOverAStaleSocket) {
    // What a crashed first instance leaves behind: a socket file nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto stale = (dir_ / "games.vantor.test.instance").string();
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "x"}, dir_).out, "primary\n");
    // A different identifier is a different program.
    auto first = SingleInstance::acquire("games.vantor.test", {}, {});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(run_peer({"instance", "games.vantor.other", "x"}, dir_).out, "primary\n");
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "x"}, dir_).out, "handed-over\n");
}

TEST_F(SingleInstanceTest, AnEndedFirstInstanceLeavesTheNextStartFirst) {
    {
        auto first = SingleInstance::acquire("games.vantor.test", {}, {});
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
    }
    EXPECT_FALSE(fs::exists(dir_ / "games.vantor.test.instance"));
    EXPECT_EQ(run_peer({"instance", "games.vantor.test"}, dir_).out, "primary\n");
}

TEST_F(SingleInstanceTest, ALinkGivenToASecondStartArrivesInTheFirstAsAnEvent) {
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    DeepLink links({"games.vantor.test", "Vantor Games", VANTOR_PLUGIN_PEER, {"vantor"}});
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    std::vector<std::string> opened;
    links.on_open_url([&](const std::vector<std::string>& l) { opened.insert(opened.end(), l.begin(), l.end()); });
    auto first = SingleInstance::acquire("games.vantor.test", {},
                                         [&](const InstanceArguments& a) { links.handle_arguments(a.args); });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "--background"}, dir_).out, "handed-over\n");
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "vantor-desktop://party/7"}, dir_).out, "handed-over\n");
    spin_until([&] { return !opened.empty(); });
    EXPECT_EQ(opened, (std::vector<std::string>{"vantor-desktop://party/7"}));
}

TEST(InstanceArgumentsTest, WireFormRoundTripsAndRefusesATruncatedMessage) {
    InstanceArguments a{{"p", "", "a b"}, "/x"};
    auto bytes = encode_instance_arguments(a);
    auto back = decode_instance_arguments(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, a.args);
    EXPECT_EQ(back->cwd, a.cwd);
    EXPECT_FALSE(decode_instance_arguments(bytes.substr(0, bytes.size() - 1)));
    EXPECT_FALSE(decode_instance_arguments(""));
}

}  // namespace
}  // namespace vantor::framework
