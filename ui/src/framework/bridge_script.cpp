/*
 * Builds the two pieces of JavaScript that join a page to the native side. bridge_script fills a
 * fixed script with the details of one document load; once run, that script puts an invoke
 * function and a callback table on the window. callback_script makes the short calls that later
 * run an entry of that table. The document number ties the two together: a delivery whose number
 * differs from the one written into the page's script is dropped.
 */
#include "framework/bridge_script.h"

#include <cstdint>

#include "json/writer.h"

namespace vantor::framework {

namespace {

// The marker stands where a JavaScript expression is expected, so the JSON put there becomes an
// object literal. A second run in the same window returns early, since vantorNative exists by then
// and its callbacks must not be lost. Replies come through the rejection path of the promise, good
// ones too: a message of {"ok":5} resolves invoke with 5, and {"err":"x"} rejects it with "x".
constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  var meta = @METADATA@;
  // Our pages only: a document of any other origin gets no bridge.
  if (meta.origins && meta.origins.indexOf(window.location.origin) < 0) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.vantor;
  if (!handler || Object.prototype.hasOwnProperty.call(window, 'vantorNative')) return;
  var callbacks = new Map();
  var next = 1;
  var post = handler.postMessage.bind(handler);
  var parse = JSON.parse, stringify = JSON.stringify, hasOwn = Object.prototype.hasOwnProperty;
  // The secret of this document's load: the native side takes no message without it.
  var key = meta.key, documentId = meta.document;
  function invoke(command, args) {
    var message;
    try {
      // Written around the page's values, never through them.
      message = '{"cmd":' + stringify(String(command)) + ',"args":' +
        (args === undefined ? '{}' : stringify(args)) + ',"key":"' + key + '"}';
    } catch (e) {
      return Promise.reject(String(e));
    }
    // The native side answers with the text of the reply's error: a value
    // that comes back is WebKit's own, when no answer was given.
    return post(message).then(function () {
      throw 'no answer';
    }, function (reply) {
      var answer = null;
      try {
        answer = parse(reply && reply.message);
      } catch (e) {
        answer = null;
      }
      if (answer === null || typeof answer !== 'object') throw String(reply);
      if (hasOwn.call(answer, 'err')) throw answer.err;
      if (hasOwn.call(answer, 'ok')) return answer.ok;
      throw String(reply);
    });
  }
  Object.defineProperty(window, 'vantorNative', {
    value: Object.freeze({
      windowLabel: meta.windowLabel,
      webViewLabel: meta.webViewLabel,
      ownLoad: meta.ownLoad,
      doubleClickTime: meta.doubleClickTime,
      invoke: invoke,
      registerCallback: function (fn) {
        var id = next++;
        callbacks.set(id, fn);
        return id;
      },
      removeCallback: function (id) { callbacks.delete(id); }
    })
  });
  // The native side's way in: events and channel frames, each for one
  // document; those meant for an earlier one are dropped.
  Object.defineProperty(window, '__vantorDeliver', {
    value: function (document, id, data) {
      if (document !== documentId) return;
      var fn = callbacks.get(id);
      if (fn) fn(data);
    }
  });
})();
)JS";

}  // namespace

std::string bridge_script(const BridgeMetadata& meta) {
    std::string metadata = "{\"windowLabel\":";
    json::write_string(metadata, meta.window_label);
    metadata += ",\"webViewLabel\":";
    json::write_string(metadata, meta.web_view_label);
    metadata += ",\"origins\":";
    // Null and an empty list differ in the page: null skips the origin test, while [] counts as
    // true in JavaScript and matches no origin, so no document gets the bridge.
    if (meta.origins) {
        metadata += '[';
        for (std::size_t i = 0; i < meta.origins->size(); ++i) {
            if (i) metadata += ',';
            json::write_string(metadata, (*meta.origins)[i]);
        }
        metadata += ']';
    } else {
        metadata += "null";
    }
    metadata += ",\"key\":";
    json::write_string(metadata, meta.key);
    metadata += ",\"document\":";
    json::write_u64(metadata, meta.document);
    metadata += meta.own_load ? ",\"ownLoad\":true" : ",\"ownLoad\":false";
    metadata += ",\"doubleClickTime\":";
    // Zero or a negative time becomes 400, which also keeps the cast from turning a negative
    // number into a huge one.
    json::write_u64(metadata, static_cast<std::uint64_t>(meta.double_click_ms > 0 ? meta.double_click_ms : 400));
    metadata += '}';
    std::string out(kTemplate);
    // 10 is the length of the marker. The search runs before the metadata goes in, so a label that
    // holds the same text is left as it is.
    out.replace(out.find("@METADATA@"), 10, metadata);
    return out;
}

// The data goes in unquoted as the third argument, so it must be one complete JSON value: document
// 3, id 7 and {"a":1} give d(3,7,{"a":1}). In a page without the bridge the script does nothing.
std::string callback_script(std::uint64_t document, std::uint64_t id, std::string_view data_json) {
    std::string out = "(function(){var d=window.__vantorDeliver;if(d)d(";
    json::write_u64(out, document);
    out += ',';
    json::write_u64(out, id);
    out += ',';
    out += data_json;
    out += ");})();";
    return out;
}

}  // namespace vantor::framework
