#include "framework/bridge_script.h"

#include <cstdint>

#include "json/writer.h"

namespace vantor::framework {

namespace {

constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.vantor;
  if (!handler || Object.prototype.hasOwnProperty.call(window, 'vantorNative')) return;
  var callbacks = new Map();
  var next = 1;
  var post = handler.postMessage.bind(handler);
  var parse = JSON.parse, stringify = JSON.stringify;
  function invoke(command, args) {
    var message;
    try {
      message = stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then(function (reply) {
      var answer = parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
      return answer.ok;
    });
  }
  var meta = @METADATA@;
  Object.defineProperty(window, 'vantorNative', {
    value: Object.freeze({
      windowLabel: meta.windowLabel,
      webViewLabel: meta.webViewLabel,
      invoke: invoke,
      registerCallback: function (fn) {
        var id = next++;
        callbacks.set(id, fn);
        return id;
      },
      removeCallback: function (id) { callbacks.delete(id); }
    })
  });
  // The native side's way in: events and channel frames.
  Object.defineProperty(window, '__vantorDeliver', {
    value: function (id, data) {
      var fn = callbacks.get(id);
      if (fn) fn(data);
    }
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view window_label, std::string_view web_view_label) {
    std::string metadata = "{\"windowLabel\":";
    json::write_string(metadata, window_label);
    metadata += ",\"webViewLabel\":";
    json::write_string(metadata, web_view_label);
    metadata += "}";
    std::string out(kTemplate);
    out.replace(out.find("@METADATA@"), 10, metadata);
    return out;
}

std::string callback_script(std::uint64_t id, std::string_view data_json) {
    std::string out = "(function(){var d=window.__vantorDeliver;if(d)d(";
    out += std::to_string(id);
    out += ',';
    out += data_json;
    out += ");})();";
    return out;
}

}  // namespace vantor::framework
