#pragma once

// The program's own views paint without GL, yet GDK would pick GL visuals
// and WebKit set up its DMA-BUF renderer at start, each loading Mesa's GL
// driver into the program's process, and JavaScriptCore would keep its
// optimising compilers' memory in the web process. The program turns these
// off for its own GTK and WebKit alone: what it starts besides (the daemon
// and through it every game, a link's browser, a restarted program) gets
// the environment as the user left it.

#include <string>
#include <vector>

namespace vantor::framework {

// Before GTK starts. A variable the user set stays as the user set it.
void set_display_environment();

// The variables set_display_environment set itself.
const std::vector<std::string>& display_environment_set();

// The environment of a child that is not this program's GTK or WebKit:
// this process's, without the variables set_display_environment set.
std::vector<std::string> child_environment();

// child_environment as an execve/posix_spawn array, pointing into `entries`.
std::vector<char*> environment_array(std::vector<std::string>& entries);

}  // namespace vantor::framework
