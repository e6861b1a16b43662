#pragma once

// The page's connect: the daemon link with the shell's hooks, which feed
// notifications, links and the main window from the snapshots. Answers the
// call when the connect has ended.

namespace vantor::framework {
class Application;
class Channel;
class Responder;
}  // namespace vantor::framework

namespace vantor::ui {

struct Desktop;

void connect_page(framework::Application& app, Desktop& desktop, const framework::Channel& channel,
                  const framework::Responder& responder);

}  // namespace vantor::ui
