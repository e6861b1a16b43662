#pragma once

// The window's way out when its page does not answer: the not-responding
// dialog ("Quit", "Reload window", "Cancel"), and while the page is lost the
// window's own panel, with "Reload window" and "Quit", under the dialog and
// after it. Main thread.

namespace vantor::framework {
class Application;
}  // namespace vantor::framework

namespace vantor::ui {

class MainPage;

// One at a time: a dialog open already stays as it is. While the page is
// lost, the window's own panel shows too. Nothing while the program quits.
void not_responding_dialog(framework::Application& app);
// The not-responding dialog in front of a shown main window, opened again
// when it was closed.
void bring_not_responding_forward(framework::Application& app);
// The window's own panel for a lost page goes: the page is back, or coming
// back.
void hide_stopped(framework::Application& app, MainPage& page);
// A restart into an update that owned the program's ending gave up: a page
// lost meanwhile, which showed nothing then, offers its way out now.
void after_ending_released(framework::Application& app);

}  // namespace vantor::ui
