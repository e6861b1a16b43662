// The framework's own operations ("app:…", "event:…", "window:…"). Each
// reads its arguments as a record in the web view's dialect; what a record
// takes is what the operations always took, no more and no less.

#include <variant>

#include "framework/gtk_private.h"
#include "framework/operations.h"
#include "json/codec.h"
#include "json/source.h"
#include "json/writer.h"

namespace vantor::framework {

namespace {

// event:listen's target: every emitter, or the one window named.
struct AnyEmitter {};
struct WindowEmitter {
    std::string label;
};
using Emitter = std::variant<AnyEmitter, WindowEmitter>;

const json::TaggedSpec& json_tagged(json::Tag<Emitter>) {
    // By name only: a position ("kind": 0) never named a target.
    static const json::TaggedSpec spec = json::tagged<Emitter>(
        "Target", "kind",
        {json::unit_variant<Emitter, AnyEmitter>("any"),
         json::struct_variant<Emitter, WindowEmitter>("window", {json::field<&WindowEmitter::label>("label")})},
        /*string_tag_only=*/true);
    return spec;
}

// A target is an object: the tagged reader would also take the array form
// (["window", "main"]), which never named one.
struct ListenTarget {
    Emitter emitter;
};

// window:* name the calling window as "label". Only text names one; any
// other value was always ignored, and still is.
struct WindowLabel {
    std::optional<std::string> text;
};

}  // namespace

}  // namespace vantor::framework

namespace vantor::json {

template <>
struct CodecFor<framework::ListenTarget> {
    static const Codec& get() {
        static const Codec codec{[](Source& source, void* out) -> Status {
                                     auto kind = source.peek();
                                     if (!kind) return std::unexpected(kind.error());
                                     if (*kind != Kind::object) {
                                         if (auto ok = source.skip(); !ok) return ok;
                                         return std::unexpected(source.error("invalid type, expected a target object"));
                                     }
                                     return read_tagged(source, json_tagged(Tag<framework::Emitter>{}),
                                                        &static_cast<framework::ListenTarget*>(out)->emitter);
                                 },
                                 [](std::string& out, const void* in) {
                                     write_tagged(out, json_tagged(Tag<framework::Emitter>{}),
                                                  &static_cast<const framework::ListenTarget*>(in)->emitter);
                                 },
                                 [](const void*) { return false; }, [](const void*) { return false; }};
        return codec;
    }
};

template <>
struct CodecFor<framework::WindowLabel> {
    static const Codec& get() {
        static const Codec codec{[](Source& source, void* out) -> Status {
                                     auto kind = source.peek();
                                     if (!kind) return std::unexpected(kind.error());
                                     auto& label = *static_cast<framework::WindowLabel*>(out);
                                     if (*kind == Kind::string) return source.take_string(label.text.emplace());
                                     return source.skip();
                                 },
                                 [](std::string& out, const void* in) {
                                     const auto& label = *static_cast<const framework::WindowLabel*>(in);
                                     if (label.text)
                                         write_string(out, *label.text);
                                     else
                                         out += "null";
                                 },
                                 [](const void* in) { return !static_cast<const framework::WindowLabel*>(in)->text; },
                                 [](const void* in) { return !static_cast<const framework::WindowLabel*>(in)->text; }};
        return codec;
    }
};

}  // namespace vantor::json

namespace vantor::framework {

namespace {

// Members other than these are ignored, as they always were.
struct ListenArgs {
    std::string event;
    std::uint64_t handler = 0;
    std::optional<ListenTarget> target;  // absent or null: every emitter
};

const json::RecordSpec& json_record(json::Tag<ListenArgs>) {
    static const auto spec = json::record<ListenArgs>(
        "ListenArgs", json::UnknownKeys::skip,
        {json::field<&ListenArgs::event>("event"), json::field<&ListenArgs::handler>("handler"),
         json::field<&ListenArgs::target>("target")},
        /*array_form=*/false);
    return spec;
}

struct UnlistenArgs {
    std::uint64_t id = 0;
};

const json::RecordSpec& json_record(json::Tag<UnlistenArgs>) {
    static const auto spec = json::record<UnlistenArgs>("UnlistenArgs", json::UnknownKeys::skip,
                                                        {json::field<&UnlistenArgs::id>("id")}, /*array_form=*/false);
    return spec;
}

struct WindowArgs {
    WindowLabel label;
};

const json::RecordSpec& json_record(json::Tag<WindowArgs>) {
    static const auto spec = json::record<WindowArgs>(
        "WindowArgs", json::UnknownKeys::skip, {json::field<&WindowArgs::label>("label", json::Presence::defaulted)},
        /*array_form=*/false);
    return spec;
}

// The invocation's arguments stay whole for a dispatcher that runs after.
template <typename T>
json::Result<T> read_args(const Invocation& invocation) {
    return json::read_value<T>(json::Value(invocation.args), {.dialect = &json::kArgsDialect});
}

}  // namespace

bool GtkApp::run_framework_operation(Invocation& invocation) {
    const std::string& name = invocation.command;
    const Responder& responder = invocation.responder;
    if (name.find(':') == std::string::npos) return false;
    auto ok = [&](json::Value value) { responder.resolve(value); };
    auto invalid = [&] { responder.reject(json::Value("invalid arguments for " + name)); };
    if (name == ops::kAppName) return ok(json::Value(identity().name)), true;
    if (name == ops::kAppVersion) return ok(json::Value(identity().version)), true;
    if (name == ops::kAppIdentifier) return ok(json::Value(identity().identifier)), true;

    if (name == ops::kEventListen) {
        auto args = read_args<ListenArgs>(invocation);
        if (!args) return invalid(), true;
        std::optional<std::string> target;
        if (args->target) {
            if (auto* window = std::get_if<WindowEmitter>(&args->target->emitter)) target = std::move(window->label);
        }
        // A page hears what is sent to its own window, not to another's.
        if (target && *target != invocation.window_label) {
            responder.reject(json::Value("event:listen: a page listens to its own window only"));
            return true;
        }
        listen({0, std::move(args->event), invocation.window_label, invocation.web_view_label, invocation.document,
                args->handler, std::move(target)},
               responder);
        return true;
    }
    if (name == ops::kEventUnlisten) {
        auto args = read_args<UnlistenArgs>(invocation);
        if (!args) return invalid(), true;
        unlisten(args->id, invocation.web_view_label);
        ok(json::Value(nullptr));
        return true;
    }

    if (name.starts_with("window:")) {
        // A page acts on its own window only.
        Window* window = this->window(invocation.window_label);
        auto args = read_args<WindowArgs>(invocation);
        // Any value of "label" reads, so this refuses nothing today.
        if (!args) return invalid(), true;
        if (args->label.text && *args->label.text != invocation.window_label) window = nullptr;
        if (!window) {
            responder.reject(json::Value("window not found"));
            return true;
        }
        if (name == ops::kWindowIsFullscreen) return ok(json::Value(window->is_fullscreen())), true;
        if (name == ops::kWindowIsMaximized) return ok(json::Value(window->is_maximized())), true;
        if (name == ops::kWindowMinimize) return window->minimize(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowToggleMaximize || name == ops::kWindowDragToggleMaximize)
            return window->toggle_maximize(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowStartDragging) return window->start_dragging(), ok(json::Value(nullptr)), true;
        if (name == ops::kWindowClose) {
            ok(json::Value(nullptr));
            std::string window_label = invocation.window_label;
            post_to_main([this, window_label] {
                if (auto* w = this->window(window_label)) w->close();
            });
            return true;
        }
    }
    return false;
}

}  // namespace vantor::framework
