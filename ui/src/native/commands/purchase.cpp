// The purchase window's one command: the page's messages. Only a window
// labelled as a purchase window may send them.

#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/purchase/messages.h"

namespace vantor::ui::commands::bodies {

void purchase_message(Call& call) {
    purchase::Message message;
    if (!read(call, "message", message)) return;
    const auto epoch = purchase::is_purchase_window(call.invocation.window_label);
    if (!epoch) return call.fail("Not a purchase window");
    purchase::run_message(*call.context.app, call.context.data_dir, *epoch, message);
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
