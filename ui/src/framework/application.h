#pragma once

// The application: the GTK main loop, windows and their web views by label,
// the page server of the program's own scheme, the bridge by which pages
// invoke commands (each call judged by the access check), events and
// channels to the pages, and per-feature state.
//
// Everything here runs on the main thread except post(), Responder, Channel
// and emit(), which may be used from any thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/acl.h"
#include "framework/asset_table.h"
#include "json/value.h"

namespace vantor::framework {

class Application;
class Window;
class WebView;

// Answers one invocation exactly once; later answers are ignored.
class Responder {
public:
    void resolve(const json::Value& value) const;
    void reject(const json::Value& value) const;
    bool answered() const;

    struct State;
    explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Messages to one page callback, numbered so that the page hands them over
// in the order of sending.
class Channel {
public:
    // False once the channel has ended: its page is gone or replaced.
    bool send(const json::Value& message) const;
    // Ends the channel after the messages sent so far.
    void close() const;

    struct State;
    explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;
    json::Value args;  // an object
    std::string window_label;
    std::string web_view_label;
    std::string url;             // the calling page's address, as its load committed
    std::uint64_t document = 0;  // the calling document, numbered by the framework
    std::vector<CommandGrant> grants;
    Responder responder;
    Application* app = nullptr;

    // The channel the page passed under this argument name.
    std::optional<Channel> channel(std::string_view key) const;
};

// The page's permission requests that a view grants; every other kind
// (microphone, camera, location, notifications, clipboard, MIDI, ...) is
// refused.
struct PagePermissions {
    bool autoplay = false;  // media with sound plays without a gesture
    bool pointer_lock = false;
};

struct InitScript {
    std::string source;
    bool isolated_world = false;
};

// Where a web view's page comes from, and whether it gets the bridge:
// the program's own pages always do (in the page's world), and such a view
// never shows a page of another origin; an outside page gets it only in the
// isolated world of its initialisation scripts, and only when asked for.
// Labels are letters, digits and "-", "_", "/", ":".
struct WebViewOptions {
    std::string label;
    std::string url;  // use Application::asset_url() for the program's own pages
    bool isolated_bridge = false;
    std::vector<InitScript> init_scripts;
    // Every navigation of the view asks this; default: the program's own
    // origin only, which a view of our own pages never leaves.
    std::function<bool(std::string_view url)> navigation;
    // Called when the page asks for a new window (always refused).
    std::function<void()> new_window;
    PagePermissions permissions;
    bool transparent = false;
    // Child web views: position and size in logical pixels.
    int x = 0, y = 0, width = 0, height = 0;
};

struct WindowOptions {
    WebViewOptions view;  // its label is the window's label
    std::string title;
    int width = 800, height = 600;
    std::optional<int> min_width, min_height;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool always_on_top = false;
    bool fullscreen = false;
    bool skip_taskbar = false;  // no taskbar button or switcher entry
    std::string owner;          // label of the window this one belongs to, or empty
};

// `resized` also when the scale factor changed.
enum class WindowEvent { close_requested, destroyed, resized, focus_changed };

struct Size {
    int width = 0;
    int height = 0;
};

// A monitor in physical pixels, with its scale factor.
struct Monitor {
    int x = 0, y = 0;
    int width = 0, height = 0;
    double scale = 1;
    bool primary = false;  // the main one; the first listed when none is named
};

struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual const std::string& label() const = 0;
    virtual Window& window() = 0;
    virtual std::string url() const = 0;
    virtual void navigate(std::string_view url) = 0;
    virtual void set_bounds(int x, int y, int width, int height) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;
    // Runs a function body in the page (in the bridge's world), waiting for a
    // promise it returns; the result as JSON text, or the error message.
    virtual void evaluate(std::string script, std::function<void(std::expected<std::string, std::string>)> done) = 0;
    // Loads the page shown afresh as the view's own load, not the page's
    // (the player's "Reload window"): the next document finds
    // `vantorNative.ownLoad` true.
    virtual void load_again_for_player() {}
};

// What became of a view's page, for the program's page handler. The view's
// own loads are those it makes by itself: after its process was lost, or
// asked for with `load_again_for_player`; every other load is the page's.
enum class PageEvent {
    own_load_started,
    // Not coming back: its process ended again within seconds of the last
    // load after a lost process, or its load failed. Nothing in the view answers.
    lost,
    // A new document shows, of the page's own load.
    shown,
    // A new document shows, of the view's own load.
    own_load_shown,
};

// Native controls laid over a window's views, in place of its page.
struct PanelOptions {
    std::string heading;
    std::string message;
    // Button texts, in order; the first takes the focus.
    std::vector<std::string> buttons;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual WebView& web_view() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool is_visible() const = 0;
    virtual void unminimize() = 0;
    virtual void minimize() = 0;
    virtual void focus() = 0;
    virtual bool has_focus() const = 0;
    virtual void set_always_on_top(bool on) = 0;
    // Withdraws a request for the user's attention (the urgency hint).
    virtual void clear_attention() {}
    virtual void set_fullscreen(bool on) = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_maximized() const = 0;
    virtual void toggle_maximize() = 0;
    virtual void start_dragging() = 0;
    virtual void set_title(std::string_view title) = 0;
    // Dark, light, or none to follow the system.
    virtual void set_theme(std::optional<bool> dark) = 0;
    virtual void set_background(Rgba colour) = 0;
    virtual Size inner_size() const = 0;  // physical pixels
    virtual double scale_factor() const = 0;
    // The inner size in logical pixels, also for windows the user may not
    // resize.
    virtual void set_size(int width, int height) = 0;
    // The outer top-left corner in physical screen pixels.
    virtual void set_position(int x, int y) = 0;
    // The monitor the window is on; none before it is shown anywhere.
    virtual std::optional<Monitor> current_monitor() const = 0;
    // A close request: the window-event handler may keep the window.
    virtual void close() = 0;
    // Gone at once, no close request.
    virtual void destroy() = 0;
    virtual std::expected<WebView*, std::string> add_child(WebViewOptions options) = 0;
    // Shows the panel over every view of the window (a panel shown before
    // gives way to it); a press hands the button's text to `pressed`, on the
    // main thread, and the panel stays until hidden. While it shows, the
    // views are out of the focus chain, so the keyboard stays in its
    // buttons; hidden, it hands the focus back to the main view. Main thread.
    virtual void show_panel(PanelOptions, std::function<void(const std::string&)>) {}
    virtual void hide_panel() {}
    // The GtkWindow, for tests and platform code.
    virtual void* native_handle() const = 0;
};

struct Identity {
    std::string name;
    std::string version;
    std::string identifier;
};

// Test builds: the web views reach the platform stand-in's web hosts
// through its proxy and trust its server certificate for those hosts only.
struct TestWebHosts {
    std::string proxy;             // "http://127.0.0.1:PORT", for every address
    std::string certificate_file;  // PEM; empty: none trusted
    std::string host_suffix;       // ".vantor.test"
};

// One size of an icon: RGBA pixels, row after row, without padding.
struct IconImage {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

struct AppConfig {
    Identity identity;
    const AssetTable* assets = nullptr;
    std::string policy;
    const AccessTable* access = nullptr;
    // A WebDriver may drive the main window: honoured by test builds only.
    bool automation = false;
    // Honoured by test builds only.
    std::optional<TestWebHosts> test_web_hosts = std::nullopt;
    // Every window's icon, in each size it comes in (copied). Empty: the
    // toolkit's default.
    std::vector<IconImage> window_icons = {};
};

class Application {
public:
    static constexpr std::string_view kScheme = "vantor-ui";
    static constexpr std::string_view kHost = "localhost";

    // Initialises GTK and WebKit; fails without a display.
    static std::expected<std::unique_ptr<Application>, std::string> create(AppConfig config);
    virtual ~Application() = default;

    // "vantor-ui://localhost/" + page
    static std::string asset_url(std::string_view page);
    static bool is_own_origin(std::string_view url);
    static bool is_valid_label(std::string_view label);

    const Identity& identity() const;

    // Whether the page server answers `path` ("/assets/x.js") with the
    // asset of that very path, as it would now: not with a fallback page.
    virtual bool serves_asset(std::string_view path) const = 0;

    // The program's own commands: return false when the name is not one.
    virtual void set_dispatcher(std::function<bool(Invocation&)> dispatcher) = 0;
    // Window events; return true to keep a window that was asked to close.
    virtual void set_window_event_handler(std::function<bool(Window&, WindowEvent)> handler) = 0;
    // The last window closed: return true to keep running.
    virtual void set_exit_handler(std::function<bool()> handler) = 0;
    // A web view's own process ended under it (crashed, out of memory or
    // stopped): the view and the kind, "web_process_crashed",
    // "web_process_exceeded_memory_limit" or "web_process_terminated". The
    // view loads its page again by itself, unless the process was stopped
    // on request ("web_process_terminated") or the page it last loaded
    // again died within seconds of showing.
    virtual void set_process_failure_handler(std::function<void(WebView&, std::string_view kind)> handler) = 0;
    // Our own pages' loads, on the main thread.
    virtual void set_page_handler(std::function<void(WebView&, PageEvent)>) {}

    virtual std::expected<Window*, std::string> create_window(WindowOptions options) = 0;
    virtual Window* window(std::string_view label) = 0;
    // The screen's monitors; empty when they cannot be read.
    virtual std::vector<Monitor> monitors() const = 0;
    virtual WebView* web_view(std::string_view label) = 0;

    // Events with a JSON payload: to every listener that names no window, or
    // to the listeners of one web view (and those of its window that name it).
    virtual void emit(std::string_view event, const json::Value& payload) = 0;
    virtual void emit_to(std::string_view label, std::string_view event, const json::Value& payload) = 0;

    // Runs fn on the main thread, in the order posted.
    virtual void post(std::function<void()> fn) = 0;
    virtual void run() = 0;
    virtual void quit() = 0;

    // Per-feature state, registered once and reached from any handler.
    template <class T>
    void manage(std::shared_ptr<T> state) {
        put_state(typeid(T), std::static_pointer_cast<void>(std::move(state)));
    }
    template <class T>
    T* state() const {
        return static_cast<T*>(get_state(typeid(T)));
    }

protected:
    explicit Application(Identity identity) : identity_(std::move(identity)) {}
    virtual void put_state(std::type_index type, std::shared_ptr<void> state) = 0;
    virtual void* get_state(std::type_index type) const = 0;

private:
    Identity identity_;
};

}  // namespace vantor::framework
