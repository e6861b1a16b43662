// The bridge: each page message judged by the access check and run, its
// reply, and events and channel frames to the pages' callbacks.

#include <string.h>

#include <cstring>

#include "framework/gtk_private.h"
#include "json/value.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace vantor::framework {

namespace {

std::string text_of(const json::Value& value) { return json::to_text(value); }

std::string answer_text(bool ok, const json::Value& value) {
    return std::string(ok ? "{\"ok\":" : "{\"err\":") + text_of(value) + "}";
}

}  // namespace

void GtkApp::handle_message(GtkWebViewImpl& view, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto state = std::make_shared<Responder::State>();
    state->app = this;
    state->reply = webkit_script_message_reply_ref(reply);
    Responder responder(state);

    // A message may carry a password: its text and its tree are wiped when
    // done with, and the command's arguments moved out, never copied.
    std::optional<json::Value> message;
    struct Wipe {
        std::optional<json::Value>& tree;
        ~Wipe() {
            if (tree) json::wipe_json_value(*tree);
        }
    } wipe{message};
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        auto parsed = json::parse_tree(text ? text : "");
        if (text) ::explicit_bzero(text, std::strlen(text));
        g_free(text);
        if (parsed && parsed->kind() == json::Kind::object) message = std::move(*parsed);
        if (parsed) json::wipe_json_value(*parsed);
    }
    const json::Value* command = message ? message->find("cmd") : nullptr;
    const json::Value* args = message ? message->find("args") : nullptr;
    if (!command || command->kind() != json::Kind::string || !args || args->kind() != json::Kind::object) {
        responder.reject(json::Value("invalid invoke message"));
        return;
    }
    // Only the document the view has committed to, with its load's secret,
    // may call: not one on its way out, nor anything between two loads.
    const json::Value* key = message->find("key");
    if (!key || key->kind() != json::Kind::string || !view.accepts(key->as_string())) {
        responder.reject(json::Value(refusal_text(command->as_string())));
        return;
    }
    // From here the call is the document's: it goes with it.
    state->web_view_label = view.label();
    state->document = view.document();
    add_pending(state);

    Invocation invocation{command->as_string(),
                          std::move(const_cast<json::Value&>(*args)),
                          view.window().label(),
                          view.label(),
                          view.committed_url(),
                          view.document(),
                          {},
                          responder,
                          this};
    CallOrigin origin;
    origin.local = Application::is_own_origin(invocation.url);
    if (!origin.local) origin.url = text::parse_url(invocation.url);
    std::optional<std::vector<CommandGrant>> grants;
    if (config_.access)
        grants = check_access(*config_.access, invocation.command, invocation.window_label, invocation.web_view_label,
                              origin);
    if (!grants) {
        responder.reject(json::Value(refusal_text(invocation.command)));
        return;
    }
    invocation.grants = std::move(*grants);
    if (run_framework_operation(invocation)) return;
    if (dispatcher_ && dispatcher_(invocation)) return;
    responder.reject(json::Value("Command " + invocation.command + " not found"));
}

void GtkApp::run_callback(const PageCallback& call) {
    if (auto* view = find_view(call.web_view_label)) view->run_callback(call);
}

// --- events ---------------------------------------------------------------

void GtkApp::listen(Listener listener, const Responder& responder) {
    std::lock_guard lock(listeners_mutex_);
    listener.id = next_listener_++;
    // Under the lock: no event reaches the listener before its id is on its way.
    responder.resolve(json::Value::from_u64(listener.id));
    listeners_.push_back(std::move(listener));
}

void GtkApp::unlisten(std::uint64_t id, std::string_view web_view_label) {
    std::lock_guard lock(listeners_mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.web_view_label == web_view_label; });
}

namespace {

// On the main thread: what the call holds of WebKit, given back.
void release_call(Responder::State& call) {
    if (auto* reply = std::exchange(call.reply, nullptr)) webkit_script_message_reply_unref(reply);
}

}  // namespace

void GtkApp::view_gone(const std::string& label) {
    {
        std::lock_guard lock(listeners_mutex_);
        std::erase_if(listeners_, [&](const Listener& l) { return l.web_view_label == label; });
    }
    // The document's calls still waiting: no answer can reach it now, and
    // nothing of its JavaScript is kept for one that comes later.
    std::vector<std::shared_ptr<Responder::State>> gone;
    {
        std::lock_guard lock(pending_mutex_);
        std::erase_if(pending_, [&](const std::weak_ptr<Responder::State>& weak) {
            auto call = weak.lock();
            if (!call) return true;
            if (call->web_view_label != label) return false;
            gone.push_back(std::move(call));
            return true;
        });
    }
    for (const auto& call : gone) {
        call->answered = true;
        release_call(*call);
    }
    std::lock_guard lock(channels_mutex_);
    std::erase_if(channels_, [&](const std::weak_ptr<Channel::State>& weak) {
        auto channel = weak.lock();
        if (!channel) return true;
        if (channel->web_view_label != label) return false;
        std::lock_guard closing(channel->mutex);
        channel->closed = true;
        return true;
    });
}

void GtkApp::add_pending(const std::shared_ptr<Responder::State>& call) {
    std::lock_guard lock(pending_mutex_);
    std::erase_if(pending_, [](const auto& weak) { return weak.expired(); });
    pending_.push_back(call);
}

void GtkApp::add_channel(const std::shared_ptr<Channel::State>& channel) {
    std::lock_guard lock(channels_mutex_);
    std::erase_if(channels_, [](const auto& weak) { return weak.expired(); });
    channels_.push_back(channel);
}

void GtkApp::deliver(std::optional<std::string> target, std::string_view event, const json::Value& payload) {
    std::vector<PageCallback> calls;
    {
        std::lock_guard lock(listeners_mutex_);
        for (const auto& listener : listeners_) {
            if (listener.event != event) continue;
            // To one label: the view of that label, and the listeners of the
            // window of that label that named it. Listeners that name a
            // window hear nothing sent to all.
            bool wanted =
                target ? (listener.web_view_label == *target && (!listener.target || listener.target == target)) ||
                             (listener.window_label == *target && listener.target == target)
                       : !listener.target;
            if (!wanted) continue;
            std::string data = "{\"event\":";
            json::write_string(data, listener.event);
            data += ",\"id\":" + std::to_string(listener.id) + ",\"payload\":" + text_of(payload) + "}";
            calls.push_back({listener.web_view_label, listener.document, listener.callback, std::move(data)});
        }
    }
    post_to_main([this, calls = std::move(calls)] {
        for (const auto& call : calls) run_callback(call);
    });
}

// --- responder, channel ----------------------------------------------------

Responder::State::~State() {
    if (auto* pending = reply) post_to_main([pending] { webkit_script_message_reply_unref(pending); });
}

namespace {

void answer(const std::shared_ptr<Responder::State>& state, bool ok, const json::Value& value) {
    if (!state || state->answered.exchange(true)) return;
    std::string text = answer_text(ok, value);
    // WebKit takes the text as UTF-8 or not at all.
    if (!text::is_valid_utf8(text)) text = answer_text(false, json::Value("invalid answer"));
    post_to_main([state, text = std::move(text)] {
        // Released already: the document went before the answer came.
        if (!state->reply) return;
        if (state->document != 0) {
            auto* view = state->app->find_view(state->web_view_label);
            if (!view || view->document() != state->document) return release_call(*state);
        }
        // The answer travels as the reply's message text, which needs no
        // JavaScript value: a value must belong to the context WebKit reads
        // replies in, which it replaces when idle, so one made in the
        // message's context can be read in another and break both.
        webkit_script_message_reply_return_error_message(state->reply, text.c_str());
        release_call(*state);
    });
}

}  // namespace

void Responder::resolve(const json::Value& value) const { answer(state_, true, value); }
void Responder::reject(const json::Value& value) const { answer(state_, false, value); }
bool Responder::answered() const { return state_ && state_->answered.load(); }

bool Channel::send(const json::Value& message) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    std::string data =
        "{\"index\":" + std::to_string(state_->next_index++) + ",\"message\":" + json::to_text(message) + "}";
    PageCallback call{state_->web_view_label, state_->document, state_->callback, std::move(data)};
    post_to_main([app = state_->app, call = std::move(call)] { app->run_callback(call); });
    return true;
}

void Channel::close() const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    PageCallback call{state_->web_view_label, state_->document, state_->callback,
                      "{\"index\":" + std::to_string(state_->next_index) + ",\"end\":true}"};
    post_to_main([app = state_->app, call = std::move(call)] { app->run_callback(call); });
}

std::optional<Channel> Invocation::channel(std::string_view key) const {
    // A channel travels as {"$channel": callback id}.
    const json::Value* value = args.find(key);
    if (!value || value->kind() != json::Kind::object || value->as_object().size() != 1) return std::nullopt;
    const json::Value* id = value->find("$channel");
    if (!id || id->kind() != json::Kind::number || id->as_number().cls != json::NumberClass::unsigned_integer)
        return std::nullopt;
    auto state = std::make_shared<Channel::State>();
    state->app = static_cast<GtkApp*>(app);
    state->web_view_label = web_view_label;
    state->document = document;
    state->callback = id->as_number().u;
    // Ends when the document does: nothing is sent to the next one.
    state->app->add_channel(state);
    return Channel(std::move(state));
}

}  // namespace vantor::framework
