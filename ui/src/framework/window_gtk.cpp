// Windows: a GTK top-level window around its main web view, with child web
// views laid over it, and the window events it reports.

#include <algorithm>

#include "framework/gtk_private.h"
#include "framework/operations.h"

namespace vantor::framework {

namespace {

// GDK lays monitors out in logical pixels.
Monitor physical(GdkMonitor* monitor) {
    // GDK gives the geometry and the scale apart, and every length is multiplied here so that
    // callers deal in physical pixels. A 1920 by 1080 area at x 1920 with scale 2 becomes 3840 by
    // 2160 at x 3840. The floor of 1 keeps the product from collapsing to nothing.
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    return Monitor{area.x * scale,      area.y * scale, area.width * scale,
                   area.height * scale, double(scale),  gdk_monitor_is_primary(monitor) != FALSE};
}

// The edges of a window without the system's frame: thin strips that the
// window lays over its content, with the cursors a frame shows there.
constexpr int kEdge = 6;
// The side of a corner's square in logical pixels. At 12 against a strip's 6 it reaches past the
// strips' thickness, so a diagonal pull starts from a wider spot.
constexpr int kCorner = 12;

// One handle on the frame. GTK_ALIGN_FILL on one axis makes it a strip along that side; with FILL
// on neither axis it is a corner, which is how the constructor picks its size.
struct Grip {
    GdkWindowEdge edge;
    const char* cursor;
    GtkAlign halign, valign;
};

// The handlers get pointers to these entries as their data, so the table has to outlive every
// window; at namespace scope it does. The order matters too: overlays added later lie on top,
// which puts the corners above the strips they overlap.
constexpr Grip kGrips[] = {
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL},
    // Over the edges' ends.
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END},
};

// The cursor goes on the grip's own input window, the one in the event, so the page beside it
// keeps its cursor. A theme without the named cursor yields null, and the grip then shows its
// parent's. The window holds its own reference, so the one made here is dropped.
gboolean on_grip_enter(GtkWidget* widget, GdkEventCrossing* event, gpointer grip) {
    GdkCursor* cursor =
        gdk_cursor_new_from_name(gtk_widget_get_display(widget), static_cast<const Grip*>(grip)->cursor);
    gdk_window_set_cursor(event->window, cursor);
    if (cursor) g_object_unref(cursor);
    return FALSE;
}

// A double click also sends a GDK_2BUTTON_PRESS after its single presses; the type check lets only
// the plain press begin a drag. The rest of the resize belongs to the window manager, which needs
// root coordinates and the press's own time. TRUE ends the event here.
gboolean on_grip_press(GtkWidget* widget, GdkEventButton* event, gpointer grip) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)), static_cast<const Grip*>(grip)->edge,
                                 int(event->button), int(event->x_root), int(event->y_root), event->time);
    return TRUE;
}

}  // namespace

// Prefers the list from randr_monitors and falls back to GDK's own monitors when that has none to
// give. Without a display the result is empty, so callers must not count on a first entry.
std::vector<Monitor> GtkApp::monitors() const {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    // X11 scales the whole screen alike.
    GdkMonitor* first = gdk_display_get_monitor(display, 0);
    if (auto listed = randr_monitors(first ? std::max(gdk_monitor_get_scale_factor(first), 1) : 1)) {
        out = std::move(*listed);
    } else {
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i)
            if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(physical(monitor));
    }
    // A list that isn't empty leaves here with a primary monitor: if no entry is marked, the first
    // one is taken.
    if (!out.empty() && std::ranges::none_of(out, &Monitor::primary)) out.front().primary = true;
    return out;
}

// The label is copied at once because options.view is moved into the main view further down.
// Nothing after that move may read options.view; the other options stay usable.
GtkWindowImpl::GtkWindowImpl(GtkApp* app, WindowOptions options) : app_(app), label_(options.view.label) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns the reference that a new top-level comes with. This one is the object's own and
    // keeps window_ valid until on_destroy or the destructor gives it back.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    // GDK_HINT_MIN_SIZE covers both axes at once, so a missing one is filled with 1, which limits
    // nothing: a min_width of 400 alone gives a minimum of 400 by 1.
    if (options.min_width || options.min_height) {
        GdkGeometry hints{};
        hints.min_width = options.min_width.value_or(1);
        hints.min_height = options.min_height.value_or(1);
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window_), options.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), options.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), options.skip_taskbar);
    // The visual has to be chosen before the window is realized, since its surface is created with
    // it. A screen without an alpha visual keeps the default one. App-paintable stops GTK from
    // painting the theme's background behind the view.
    if (options.view.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
    }
    // The owner is named by its label. If no window has that label, this one simply opens without
    // an owner.
    if (!options.owner.empty()) {
        if (auto* owner = app->window(options.owner))
            gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(owner->native_handle()));
    }
    overlay_ = gtk_overlay_new();
    // The overlay asks this handler where each overlaid widget goes, which is how child views get
    // exact bounds instead of an alignment.
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    main_ = std::make_unique<GtkWebViewImpl>(app, this, std::move(options.view));
    gtk_container_add(GTK_CONTAINER(overlay_), main_->widget());
    // Grips exist only where the user may resize and no system frame offers edges. In other
    // windows grips_ stays empty and the loops over it do nothing.
    if (!options.decorations && options.resizable) {
        for (const Grip& grip : kGrips) {
            GtkWidget* box = gtk_event_box_new();
            // With no visible window the box only takes input, so the page shows through the
            // strip.
            gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
            // The size is fixed only on axes that don't fill; -1 leaves the other to the overlay.
            // North becomes -1 by 6 and stretches along the top, north-west becomes 12 by 12.
            const bool corner = grip.halign != GTK_ALIGN_FILL && grip.valign != GTK_ALIGN_FILL;
            const int across = corner ? kCorner : kEdge;
            gtk_widget_set_size_request(box, grip.halign == GTK_ALIGN_FILL ? -1 : across,
                                        grip.valign == GTK_ALIGN_FILL ? -1 : across);
            gtk_widget_set_halign(box, grip.halign);
            gtk_widget_set_valign(box, grip.valign);
            gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
            g_signal_connect(box, "enter-notify-event", G_CALLBACK(on_grip_enter), const_cast<Grip*>(&grip));
            g_signal_connect(box, "button-press-event", G_CALLBACK(on_grip_press), const_cast<Grip*>(&grip));
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), box);
            grips_.push_back(box);
        }
    }
    // Shows the contents but not the window itself, which stays hidden until the visible option or
    // show() asks for it.
    gtk_widget_show_all(overlay_);
    // Each handler on the window carries this object as its data, so that one disconnect by data
    // removes them all on teardown.
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    // Focus as the toolkit tracks it: not every window manager reports it in
    // the window's state.
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
    // A new scale factor changes the physical size under the same logical
    // one: reported as a resize.
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
    // Asked for before the window is shown, so that it first appears filling the screen and not at
    // its default size.
    if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
    if (options.visible) gtk_widget_show(window_);
}

// The order counts. The overlay's handler walks children_, so it is cut off before the views go.
// The window's handlers are cut before gtk_widget_destroy, so on_destroy doesn't run on a
// half-destroyed object and the app gets no window_destroyed call from here. After on_destroy both
// pointers are null and only the views are left to release.
GtkWindowImpl::~GtkWindowImpl() {
    if (overlay_) g_signal_handlers_disconnect_by_data(overlay_, this);
    children_.clear();
    main_.reset();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
}

void GtkWindowImpl::show() {
    if (window_) gtk_widget_show(window_);
}

void GtkWindowImpl::hide() {
    if (window_) gtk_widget_hide(window_);
}

bool GtkWindowImpl::is_visible() const { return window_ && gtk_widget_get_visible(window_); }

void GtkWindowImpl::unminimize() {
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}

void GtkWindowImpl::minimize() {
    if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

// Presenting also shows a hidden window and restores a minimized one, so callers needn't do either
// first.
void GtkWindowImpl::focus() {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
}

bool GtkWindowImpl::has_focus() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }

void GtkWindowImpl::set_always_on_top(bool on) {
    if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
}

void GtkWindowImpl::clear_attention() {
    if (window_) gtk_window_set_urgency_hint(GTK_WINDOW(window_), FALSE);
}

void GtkWindowImpl::set_fullscreen(bool on) {
    if (!window_) return;
    // Only a request to the window manager. fullscreen_ is left alone here and changes in
    // on_state, once the new state is reported.
    if (on)
        gtk_window_fullscreen(GTK_WINDOW(window_));
    else
        gtk_window_unfullscreen(GTK_WINDOW(window_));
}

bool GtkWindowImpl::is_maximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }

void GtkWindowImpl::toggle_maximize() {
    if (!window_) return;
    if (is_maximized())
        gtk_window_unmaximize(GTK_WINDOW(window_));
    else
        gtk_window_maximize(GTK_WINDOW(window_));
}

// Hands the move to the window manager from wherever the pointer is now. It does nothing unless
// the primary button is still held.
void GtkWindowImpl::start_dragging() {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // The page asks after its press: a quick click may be over by now. A move
    // begun then waits for a button that is already up, and the window
    // manager (or GDK's own move without one) takes the next click to end it.
    GdkWindow* surface = gtk_widget_get_window(window_);
    // Starts empty, so a window without a surface yet counts as having no button down and returns
    // below.
    GdkModifierType buttons{};
    if (surface) gdk_device_get_state(pointer, surface, nullptr, &buttons);
    if (!(buttons & GDK_BUTTON1_MASK)) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // There is no GTK event to take a position or time from, as the request comes from the page;
    // the pointer's root position and GDK_CURRENT_TIME stand in for them.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

void GtkWindowImpl::set_title(std::string_view title) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
}

void GtkWindowImpl::set_theme(std::optional<bool> dark) {
    // GTK 3 has one theme preference for the whole program.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    // The first call on any window keeps the preference found before the program changes it, and
    // the app object shares it among windows. If it was light, set_theme(true) stores FALSE and
    // sets TRUE; a later call with no value compares FALSE with TRUE and goes back to light.
    if (!app_->system_dark_) app_->system_dark_ = current;
    gboolean value = dark ? (*dark ? TRUE : FALSE) : *app_->system_dark_;
    // Setting it reloads the theme's style sheets for every window, whatever
    // the value: tens of milliseconds on the main loop at each page start.
    if (value != current) g_object_set(settings, "gtk-application-prefer-dark-theme", value, nullptr);
}

void GtkWindowImpl::set_background(Rgba colour) {
    GdkRGBA rgba{colour.red, colour.green, colour.blue, colour.alpha};
    if (main_->view()) webkit_web_view_set_background_color(main_->view(), &rgba);
}

// GTK counts in logical pixels and the result is physical: 800 by 600 at scale 2 gives 1600 by
// 1200. A closed window gives a default Size.
Size GtkWindowImpl::inner_size() const {
    if (!window_) return {};
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    int scale = gtk_widget_get_scale_factor(window_);
    return {w * scale, h * scale};
}

double GtkWindowImpl::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }

// Width and height are logical pixels, unlike the physical ones inner_size() returns, so a size
// read there must be divided by the scale before it is passed here.
void GtkWindowImpl::set_size(int width, int height) {
    if (!window_) return;
    // A window the user may not resize takes its size from its request.
    gtk_widget_set_size_request(window_, width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
}

// Takes physical pixels, as Monitor holds them, and GTK wants logical ones. The division drops the
// remainder: x 101 at scale 2 moves the window to 50.
void GtkWindowImpl::set_position(int x, int y) {
    if (!window_) return;
    const int scale = std::max(gtk_widget_get_scale_factor(window_), 1);
    gtk_window_move(GTK_WINDOW(window_), x / scale, y / scale);
}

// A window has a surface only once it is realized, so one that was never shown may have no monitor
// to report. The answer comes straight from GDK, without the primary mark that monitors() may add.
std::optional<Monitor> GtkWindowImpl::current_monitor() const {
    if (!window_) return std::nullopt;
    GdkWindow* surface = gtk_widget_get_window(window_);
    if (!surface) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), surface);
    if (!monitor) return std::nullopt;
    return physical(monitor);
}

// Goes by way of on_delete, so the app may still refuse. destroy() below doesn't ask.
void GtkWindowImpl::close() {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
}

void GtkWindowImpl::destroy() {
    if (window_) gtk_widget_destroy(window_);
}

// The checks come first, so a refused child leaves the window as it was. A label must be unused
// across the whole app, not just in this window.
std::expected<WebView*, std::string> GtkWindowImpl::add_child(WebViewOptions options) {
    if (!window_) return std::unexpected("window closed");
    if (!Application::is_valid_label(options.label)) return std::unexpected("invalid label");
    if (app_->find_view(options.label)) return std::unexpected("label in use: " + options.label);
    // Copied out because options is moved into the view on the next line.
    int x = options.x, y = options.y, width = options.width, height = options.height;
    auto child = std::make_unique<GtkWebViewImpl>(app_, this, std::move(options));
    GtkWidget* widget = child->widget();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget);
    // Under a panel, out of reach like the others.
    if (panel_) gtk_widget_set_sensitive(widget, FALSE);
    child->set_bounds(x, y, width, height);
    gtk_widget_show(widget);
    // The list owns the view, and on_child_position looks up bounds through it. The pointer
    // returned is borrowed and is good only while the child stays in the list.
    children_.push_back(std::move(child));
    // The edges stay over every view.
    for (GtkWidget* grip : grips_) gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), grip, -1);
    return children_.back().get();
}

// Insensitive, a view is out of the focus chain as well as out of reach:
// the keyboard never goes to a dead page that would keep every key.
void GtkWindowImpl::set_views_in_reach(bool in_reach) {
    if (GtkWidget* view = main_->widget()) gtk_widget_set_sensitive(view, in_reach);
    for (auto& child : children_)
        if (GtkWidget* view = child->widget()) gtk_widget_set_sensitive(view, in_reach);
}

// Replaces any panel already up. On a closed window it returns early and the callback is dropped
// unused.
void GtkWindowImpl::show_panel(PanelOptions options, std::function<void(const std::string&)> pressed) {
    // The one before gives way without handing the focus back to the views.
    panel_pressed_ = nullptr;
    GtkWidget* before = std::exchange(panel_, nullptr);
    if (!window_) return;
    if (before) gtk_widget_destroy(before);
    // Done before the new buttons exist, so that the views have given up the keyboard by the time
    // the first button asks for it.
    set_views_in_reach(false);
    panel_pressed_ = std::move(pressed);
    // The theme's own window background, so that it reads in either theme,
    // and nothing of the views under it shows through or takes a click.
    panel_ = gtk_event_box_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(panel_), GTK_STYLE_CLASS_BACKGROUND);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    // Near the top: a dialog over the window sits in its middle, and the
    // heading stays clear of it.
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_START);
    gtk_widget_set_margin_top(column, 64);
    gtk_widget_set_size_request(column, 420, -1);
    GtkWidget* heading = gtk_label_new(nullptr);
    // The heading is escaped before it enters the markup, so a text such as "A & B" shows as
    // written and can't break the span. The message needs none of this: gtk_label_new takes plain
    // text.
    char* markup = g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>", options.heading.c_str());
    gtk_label_set_markup(GTK_LABEL(heading), markup);
    g_free(markup);
    gtk_label_set_line_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    GtkWidget* message = gtk_label_new(options.message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 56);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_START);
    gtk_box_set_spacing(GTK_BOX(row), 8);
    gtk_widget_set_margin_top(row, 8);
    GtkWidget* first = nullptr;
    for (const std::string& text : options.buttons) {
        GtkWidget* button = gtk_button_new_with_label(text.c_str());
        focus_mark(button);
        // All buttons share one handler, and the callback is told only the label. Two buttons with
        // the same text can't be told apart.
        g_signal_connect(button, "clicked", G_CALLBACK(on_panel_button), this);
        gtk_container_add(GTK_CONTAINER(row), button);
        if (!first) first = button;
    }
    gtk_box_pack_start(GTK_BOX(column), heading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), message, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(panel_), column);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), panel_);
    // The edges stay over it, so that the frameless window still resizes.
    for (GtkWidget* grip : grips_) gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), grip, -1);
    gtk_widget_show_all(panel_);
    take_fresh_presses_only(panel_);
    if (first) gtk_widget_grab_focus(first);
    // GTK normally draws the focus ring only after a key is used; this shows from the start which
    // button Enter or Space will press.
    gtk_window_set_focus_visible(GTK_WINDOW(window_), TRUE);
}

// Harmless to call with no panel up. Otherwise the views are made sensitive before the focus is
// handed back, because an insensitive widget can't take it.
void GtkWindowImpl::hide_panel() {
    panel_pressed_ = nullptr;
    if (!panel_) return;
    GtkWidget* panel = std::exchange(panel_, nullptr);
    if (!window_) return;
    gtk_widget_destroy(panel);
    set_views_in_reach(true);
    // The focus went with the panel's buttons: the page has the keyboard again.
    if (!gtk_window_get_focus(GTK_WINDOW(window_)))
        if (GtkWidget* view = main_->widget()) gtk_widget_grab_focus(view);
}

void GtkWindowImpl::on_panel_button(GtkButton* button, gpointer self) {
    // The label is turned into a string before the callback runs, so it stays valid even if the
    // callback destroys this button.
    auto* window = static_cast<GtkWindowImpl*>(self);
    // Called on its own copy: what it does may hide the panel.
    if (auto pressed = window->panel_pressed_) pressed(gtk_button_get_label(button));
}

// TRUE tells GTK that the request was handled and keeps the window open; FALSE lets GTK destroy
// it, which leads to on_destroy.
gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    return window->app_->window_event(*window, WindowEvent::close_requested) ? TRUE : FALSE;
}

// Runs when GTK destroys the window, through destroy() or an accepted close. With window_ null,
// the methods that check it turn into no-ops, and the views drop widgets that die along with the
// window. Telling the app comes last, since nothing here touches the object afterwards.
void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (!window->window_) return;
    g_signal_handlers_disconnect_by_data(window->window_, window);
    g_object_unref(window->window_);
    window->window_ = nullptr;
    window->overlay_ = nullptr;
    window->grips_.clear();
    window->panel_ = nullptr;
    window->main_->forget_widget();
    for (auto& child : window->children_) child->forget_widget();
    window->app_->window_destroyed(window);
}

// A configure event also comes for a plain move, so the size is compared with the last one
// reported. It is stored before anyone is told, so a nested event of the same size stays quiet.
// The change goes out twice: to the app as a window event and to the page as JSON in physical
// pixels.
gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    Size size = window->inner_size();
    if (size.width != window->last_size_.width || size.height != window->last_size_.height) {
        window->last_size_ = size;
        window->app_->window_event(*window, WindowEvent::resized);
        json::Object payload;
        payload.push_back({"width", json::Value::from_i64(size.width)});
        payload.push_back({"height", json::Value::from_i64(size.height)});
        window->app_->emit_to(window->label_, ops::kResizedEvent, json::Value(std::move(payload)));
    }
    return FALSE;
}

gboolean GtkWindowImpl::on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    for (auto& child : window->children_) {
        if (child->widget() != widget) continue;
        *allocation = child->bounds();
        return TRUE;
    }
    // Grips and the panel aren't in children_. FALSE leaves them to the overlay's own placing by
    // alignment: strips at their sides, the panel over the whole window.
    return FALSE;
}

gboolean GtkWindowImpl::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // A window that fills the screen has no edges to pull.
    const bool filling = (event->new_window_state & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)) != 0;
    // Runs on every state change, so the grips come back as soon as the window is neither
    // maximized nor full screen.
    for (GtkWidget* grip : window->grips_) gtk_widget_set_visible(grip, !filling);
    return FALSE;
}

void GtkWindowImpl::on_scale(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // Going from scale 1 to 2, a window of 800 by 600 now measures 1600 by 1200. Storing that here
    // keeps a configure event that follows with the same size from reporting it again.
    window->last_size_ = window->inner_size();
    window->app_->window_event(*window, WindowEvent::resized);
}

void GtkWindowImpl::on_active(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // Sent for gaining and losing focus alike; has_focus() reads the same state and tells which it
    // was.
    window->app_->window_event(*window, WindowEvent::focus_changed);
}

}  // namespace vantor::framework
