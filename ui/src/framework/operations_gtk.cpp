// The framework's own operations ("app:…", "event:…", "window:…").

#include "framework/gtk_private.h"
#include "framework/operations.h"

namespace vantor::framework {

bool GtkApp::run_framework_operation(Invocation& invocation) {
    const std::string& name = invocation.command;
    const Responder& responder = invocation.responder;
    if (name.find(':') == std::string::npos) return false;
    auto ok = [&](json::Value value) { responder.resolve(value); };
    if (name == ops::kAppName) return ok(json::Value(identity().name)), true;
    if (name == ops::kAppVersion) return ok(json::Value(identity().version)), true;
    if (name == ops::kAppIdentifier) return ok(json::Value(identity().identifier)), true;

    if (name == ops::kEventListen) {
        const json::Value* event = invocation.args.find("event");
        const json::Value* handler = invocation.args.find("handler");
        const json::Value* target = invocation.args.find("target");
        // Target: {"kind": "any"} (also when absent) or {"kind": "window", "label": L}.
        std::optional<std::optional<std::string>> wanted;
        if (!target || target->is_null()) {
            wanted.emplace();
        } else if (target->kind() == json::Kind::object) {
            const json::Value* kind = target->find("kind");
            const json::Value* label = target->find("label");
            if (kind && kind->kind() == json::Kind::string && kind->as_string() == "any")
                wanted.emplace();
            else if (kind && kind->kind() == json::Kind::string && kind->as_string() == "window" && label &&
                     label->kind() == json::Kind::string)
                wanted.emplace(label->as_string());
        }
        if (!event || event->kind() != json::Kind::string || !handler || handler->kind() != json::Kind::number ||
            handler->as_number().cls != json::NumberClass::unsigned_integer || !wanted) {
            responder.reject(json::Value("invalid arguments for " + name));
            return true;
        }
        listen({0, event->as_string(), invocation.web_view_label, handler->as_number().u, *wanted}, responder);
        return true;
    }
    if (name == ops::kEventUnlisten) {
        const json::Value* id = invocation.args.find("id");
        if (!id || id->kind() != json::Kind::number || id->as_number().cls != json::NumberClass::unsigned_integer) {
            responder.reject(json::Value("invalid arguments for " + name));
            return true;
        }
        unlisten(id->as_number().u, invocation.web_view_label);
        ok(json::Value(nullptr));
        return true;
    }

    if (name.starts_with("window:")) {
        // A page acts on its own window only.
        Window* window = this->window(invocation.window_label);
        const json::Value* label = invocation.args.find("label");
        if (label && label->kind() == json::Kind::string && label->as_string() != invocation.window_label) window = nullptr;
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
