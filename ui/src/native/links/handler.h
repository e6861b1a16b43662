#pragma once

// Which program the desktop starts for the program's links. Only an
// installed program has a say: a build tree's program is a developer's run
// and leaves the user's handler alone; a system install's menu entry
// handles the links through the system's own files; a per-user install's
// menu entry is named the default. An installed program also removes our
// entries in the home whose program is gone.

#include <filesystem>
#include <string_view>

namespace vantor::ui {

// `program` is the running program's real path.
void set_up_link_handler(const std::filesystem::path& program, std::string_view scheme);

}  // namespace vantor::ui
