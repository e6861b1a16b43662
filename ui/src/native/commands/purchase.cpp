// The purchase window's one command: the page's messages. Only a window
// labelled as a purchase window may send them.

#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/purchase/rules.h"

namespace vantor::ui::commands::bodies {

void purchase_message(Call& call) {
    purchase::Message message;
    if (!read(call, "message", message)) return;
    auto* window = call.window();
    if (!window || !purchase::is_purchase_window(window->label())) return call.fail("Not a purchase window");
    // No purchase window is recorded yet, so the message is stale: no reply.
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
