// The tray icon registers with a status-notifier watcher of the test's own
// on the private session bus; its properties and menu are read back over the
// bus with gdbus, as a desktop's tray would, and menu clicks are sent the
// same way. The icon follows whether a host is there to show it as the
// watcher and hosts come and go.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "framework/tray.h"
#include "peer_process.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;
using test::PeerProcess;
using test::read_text;
using test::run_command;
using test::spin_until;

// Starts a separate watcher process on the session bus, creates the icon in this process, and
// checks what each side then sees. The fixture writes an icon image and starts the watcher, whose
// lines in the record file tell the test when it is ready and where the icon registered. That bus
// name and path feed the gdbus helpers, which read properties and the menu or send clicks back to
// the icon's handler. Most steps complete asynchronously, so tests spin until the expected state
// appears, or for a fixed time when nothing should happen.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantor-tray-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        record_ = dir_ / "record";
        icon_ = dir_ / "icon.png";
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
        // The colour is packed as RGBA, so the last byte, ff, makes the image fully opaque.
        gdk_pixbuf_fill(pixbuf, 0x3366ccff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf, icon_.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixbuf);
        start_watcher();
        // An ASSERT inside start_watcher returns from that helper alone; asking here carries its
        // failure into SetUp.
        ASSERT_FALSE(HasFatalFailure());
    }

    // A watcher, with its own host or (with --no-host) none; waits for its name.
    void start_watcher(std::string option = "") {
        std::vector<std::string> argv{"/usr/bin/python3", VANTOR_TEST_PEERS "/status_notifier_watcher.py",
                                      record_.string()};
        if (!option.empty()) argv.push_back(option);
        // The record keeps the lines of earlier watchers, so a "ready" already there proves
        // nothing about the new one. After one earlier start the count is 1, and the wait below
        // ends when it reaches 2.
        const auto ready = std::ranges::count(lines(), "ready");
        // The new process object is built before the assignment destroys the old one, so a test
        // that replaces a watcher resets watcher_ first.
        watcher_ = std::make_unique<PeerProcess>(argv);
        ASSERT_TRUE(watcher_->started()) << watcher_->error();
        ASSERT_TRUE(spin_until([&] { return std::ranges::count(lines(), "ready") > ready; }));
    }

    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string text = read_text(record_);
        // A line counts once its newline is written. If the watcher is halfway through a write,
        // "ready\nite" yields just "ready", and the rest is picked up by a later call.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
    void TearDown() override {
        // The watcher goes before the directory that holds its record file.
        watcher_.reset();
        fs::remove_all(dir_);
    }

    // Valid options that tests copy and then spoil one field at a time. The last field names a
    // menu entry by id, here the first one.
    TrayOptions options() {
        return {"vantor-menu-bar",
                icon_,
                "Vantor Games",
                {{"show-vantor", "Open Vantor Games", true}, {"quit-vantor", "Quit Vantor Games", true}},
                "show-vantor"};
    }

    // The bus name and object path the icon registered with the watcher.
    std::pair<std::string, std::string> registered() {
        std::smatch m;
        // The match holds iterators into this string, so it is declared outside the lambda to
        // outlive the search. A timeout leaves the match empty, and the caller gets two empty
        // strings.
        std::string text;
        spin_until([&] {
            text = read_text(record_);
            // The newline in the pattern keeps a half-written line from matching with its object
            // path cut short.
            return std::regex_search(text, m, std::regex("item (\\S+) (\\S+)\n"));
        });
        if (m.empty()) return {};
        return {m[1], m[2]};
    }

    // Returns gdbus's printed reply, trailing newline included. A failed call marks the test
    // failed but lets it go on with an empty string. Arguments are in GVariant text form.
    std::string call(const std::string& dest, const std::string& path, const std::string& method,
                     std::vector<std::string> args = {}) {
        std::vector<std::string> argv{"gdbus",         "call", "--session", "--dest", dest,
                                      "--object-path", path,   "--method",  method};
        argv.insert(argv.end(), args.begin(), args.end());
        auto out = run_command(argv);
        EXPECT_TRUE(out.has_value()) << method;
        return out.value_or("");
    }

    // The reply is a tuple holding a variant, so a string property reads like "(<'Active'>,)" and
    // a newline.
    std::string property(const std::string& dest, const std::string& path, const std::string& name) {
        return call(dest, path, "org.freedesktop.DBus.Properties.Get", {"org.kde.StatusNotifierItem", name});
    }

    // Menu items as the tray reads them: dbusmenu id and properties text.
    std::vector<std::pair<int, std::string>> menu_items(const std::string& dest, const std::string& menu) {
        // Asks from the root, id 0, to unlimited depth, with an empty name list for all
        // properties. The int32 prefix keeps the argument from starting with a dash, which gdbus
        // could take for an option.
        std::string layout = call(dest, menu, "com.canonical.dbusmenu.GetLayout", {"0", "int32 -1", "[]"});
        std::vector<std::pair<int, std::string>> out;
        // Child items are wrapped in variants and so begin with "<(", while the root does not and
        // is skipped. "<(5, {'label': <'Quit'>}" gives 5 and "'label': <'Quit'>". The text ends at
        // the first closing brace, so a label containing one would be cut.
        std::regex item("<\\((\\d+), \\{([^}]*)\\}");
        for (std::sregex_iterator it(layout.begin(), layout.end(), item), end; it != end; ++it)
            out.emplace_back(std::stoi((*it)[1]), (*it)[2]);
        return out;
    }

    fs::path dir_, record_, icon_;
    std::unique_ptr<PeerProcess> watcher_;
};

TEST_F(TrayTest, IconRegistersWithItsIdImageHoverTextAndMenu) {
    std::vector<std::string> clicked;
    auto tray = TrayIcon::create(options(), [&](const std::string& id) { clicked.push_back(id); });
    ASSERT_TRUE(tray.has_value()) << tray.error();
    auto [dest, path] = registered();
    ASSERT_FALSE(dest.empty()) << read_text(record_);

    EXPECT_EQ(property(dest, path, "Id"), "(<'vantor-menu-bar'>,)\n");
    EXPECT_EQ(property(dest, path, "Title"), "(<'Vantor Games'>,)\n");
    EXPECT_EQ(property(dest, path, "Status"), "(<'Active'>,)\n");
    EXPECT_EQ(property(dest, path, "IconName"), "(<'" + icon_.string() + "'>,)\n");
    std::string menu_reply = property(dest, path, "Menu");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(menu_reply, m, std::regex("objectpath '([^']+)'"))) << menu_reply;

    auto items = menu_items(dest, m[1]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].second.find("'label': <'Open Vantor Games'>"), std::string::npos) << items[0].second;
    EXPECT_NE(items[1].second.find("'label': <'Quit Vantor Games'>"), std::string::npos) << items[1].second;
    // dbusmenu may leave out properties that have their default value, so enabled and visible are
    // checked by the absence of false, not the presence of true.
    for (auto& [id, props] : items) {
        EXPECT_EQ(props.find("'enabled': <false>"), std::string::npos) << "enabled";
        EXPECT_EQ(props.find("shortcut"), std::string::npos) << "no accelerator";
        EXPECT_EQ(props.find("'visible': <false>"), std::string::npos);
    }
    EXPECT_TRUE(clicked.empty());
}

TEST_F(TrayTest, AClickedMenuItemRunsTheHandlerWithItsId) {
    std::vector<std::string> clicked;
    auto tray = TrayIcon::create(options(), [&](const std::string& id) { clicked.push_back(id); });
    ASSERT_TRUE(tray.has_value()) << tray.error();
    auto [dest, path] = registered();
    std::smatch m;
    std::string menu_reply = property(dest, path, "Menu");
    ASSERT_TRUE(std::regex_search(menu_reply, m, std::regex("objectpath '([^']+)'")));
    std::string menu = m[1];
    auto items = menu_items(dest, menu);
    ASSERT_EQ(items.size(), 2u);

    // The second item is clicked first, so a handler that went by order instead of by id would
    // report the wrong name.
    call(dest, menu, "com.canonical.dbusmenu.Event", {std::to_string(items[1].first), "clicked", "<0>", "0"});
    ASSERT_TRUE(spin_until([&] { return clicked.size() == 1; }));
    EXPECT_EQ(clicked[0], "quit-vantor");
    call(dest, menu, "com.canonical.dbusmenu.Event", {std::to_string(items[0].first), "clicked", "<0>", "0"});
    ASSERT_TRUE(spin_until([&] { return clicked.size() == 2; }));
    EXPECT_EQ(clicked[1], "show-vantor");
    // The condition is never true, so this turns the loop for the full 0.2 seconds and gives a
    // repeated click time to arrive.
    spin_until([] { return false; }, 0.2);
    EXPECT_EQ(clicked.size(), 2u) << "each click once";
}

TEST_F(TrayTest, SecondaryActivationOfTheIconRunsItsNamedItem) {
    std::vector<std::string> clicked;
    auto tray = TrayIcon::create(options(), [&](const std::string& id) { clicked.push_back(id); });
    ASSERT_TRUE(tray.has_value()) << tray.error();
    auto [dest, path] = registered();
    call(dest, path, "org.kde.StatusNotifierItem.SecondaryActivate", {"10", "10"});
    ASSERT_TRUE(spin_until([&] { return clicked.size() == 1; }));
    EXPECT_EQ(clicked[0], "show-vantor");
}

TEST_F(TrayTest, ADisabledItemIsShownDisabledAndDoesNotRun) {
    auto opts = options();
    opts.menu[1].enabled = false;
    std::vector<std::string> clicked;
    auto tray = TrayIcon::create(opts, [&](const std::string& id) { clicked.push_back(id); });
    ASSERT_TRUE(tray.has_value()) << tray.error();
    auto [dest, path] = registered();
    std::smatch m;
    std::string menu_reply = property(dest, path, "Menu");
    ASSERT_TRUE(std::regex_search(menu_reply, m, std::regex("objectpath '([^']+)'")));
    auto items = menu_items(dest, m[1]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[1].second.find("'enabled': <false>"), std::string::npos) << items[1].second;
    // The event goes straight to the menu object, as if a tray had ignored the disabled state, so
    // the icon's side has to drop it.
    call(dest, m[1], "com.canonical.dbusmenu.Event", {std::to_string(items[1].first), "clicked", "<0>", "0"});
    spin_until([] { return false; }, 0.3);
    EXPECT_TRUE(clicked.empty());
}

// No watcher, a watcher that no host has registered with, a host that
// registers and leaves the bus and comes again, then the watcher gone: each
// change is told once, and the first answer even when it is "not shown".
TEST_F(TrayTest, TheIconFollowsWhetherAHostShowsIt) {
    watcher_.reset();
    std::vector<bool> told;
    auto tray = TrayIcon::create(options(), {}, [&](bool shown) { told.push_back(shown); });
    ASSERT_TRUE(tray.has_value()) << tray.error();
    EXPECT_TRUE(told.empty()) << "never from inside create()";
    ASSERT_TRUE(spin_until([&] { return told.size() == 1; }));
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE((*tray)->shown());

    // Asked, the watcher says no host is there; the icon's item registers
    // all the same, and nothing changed.
    start_watcher("--no-host");
    // Counts lines after the newest "ready", leaving out those of the earlier watcher. The base()
    // of the reverse match points just past it: for "ready", "item a b", "ready", "host gone" the
    // count starts at "host gone".
    auto since_ready = [&](const std::string& prefix) {
        auto all = lines();
        auto last_ready = std::find(all.rbegin(), all.rend(), "ready").base();
        return std::count_if(last_ready, all.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    };
    ASSERT_TRUE(spin_until([&] { return since_ready("get IsStatusNotifierHostRegistered") == 1; }))
        << read_text(record_);
    ASSERT_TRUE(spin_until([&] { return since_ready("item ") == 1; })) << read_text(record_);
    // Time for a wrong second "not shown" to turn up before the count is checked.
    spin_until([] { return false; }, 0.3);
    EXPECT_EQ(told.size(), 1u);

    // A host on the bus under a name of its own, as a desktop's tray is,
    // twice.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    guint name = 0;
    // The first answer makes told 1 long. Round 1 brings it to 2 when the host registers and 3
    // when it leaves, round 2 to 4, and the watcher's end to 5.
    for (int round = 1; round <= 2; ++round) {
        bool owned = false;
        name = g_bus_own_name_on_connection(
            bus, "org.kde.StatusNotifierHost-test", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr, &owned,
            nullptr);
        // The name is granted asynchronously; the host is registered once the name has an owner on
        // the bus.
        ASSERT_TRUE(spin_until([&] { return owned; }));
        call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
             "org.kde.StatusNotifierWatcher.RegisterStatusNotifierHost", {"org.kde.StatusNotifierHost-test"});
        ASSERT_TRUE(spin_until([&] { return told.size() == std::size_t(2 * round); }));
        EXPECT_TRUE((*tray)->shown());
        // The second host keeps its name, so the last change comes from losing the watcher and not
        // from the host leaving.
        if (round == 2) break;
        // The host leaves: the watcher says so, and none is left.
        g_bus_unown_name(name);
        ASSERT_TRUE(spin_until([&] { return told.size() == 3; }));
        EXPECT_FALSE((*tray)->shown());
        // Waits until the watcher itself has recorded the departure before the same name is taken
        // again.
        ASSERT_TRUE(spin_until([&] { return since_ready("host gone") == 1; }));
    }

    // The watcher goes with its host.
    watcher_.reset();
    ASSERT_TRUE(spin_until([&] { return told.size() == 5; }));
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_FALSE((*tray)->shown());
    g_bus_unown_name(name);
    g_object_unref(bus);
}

TEST_F(TrayTest, BadOptionsAreRefusedBeforeAnythingIsShown) {
    auto no_icon = options();
    no_icon.icon = dir_ / "missing.png";
    EXPECT_FALSE(TrayIcon::create(no_icon, {}).has_value());
    auto twice = options();
    // The first entry already has this id.
    twice.menu[1].id = "show-vantor";
    EXPECT_FALSE(TrayIcon::create(twice, {}).has_value());
    auto unknown = options();
    unknown.secondary_activate_item = "nothing";
    EXPECT_FALSE(TrayIcon::create(unknown, {}).has_value());
    spin_until([] { return false; }, 0.3);
    // The one line is from the fixture's own watcher start; an item registered by a refused icon
    // would have added another.
    EXPECT_EQ(read_text(record_), "ready\n");
}

}  // namespace
}  // namespace vantor::framework
