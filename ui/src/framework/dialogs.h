#pragma once

// Native dialogs: a message box with buttons of the caller's choice, a
// confirmation, a folder picker and a save-file chooser. Each opens without
// blocking, modal to the window it belongs to, and hands its answer to `done`
// on the main thread once it closes. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::framework {

class Window;

enum class MessageKind { info, warning, error };

struct MessageOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    // Button texts, in order; none gives one "OK".
    std::vector<std::string> buttons;
    Window* parent = nullptr;
    // The button that takes the first focus and that Return presses where
    // nothing else has the focus: beside one that ends something, the one
    // that loses nothing. Empty, or no button's text, is the first button.
    std::string focused;
};

struct FolderOptions {
    std::string title;
    Window* parent = nullptr;
};

// Files whose names end in one of `extensions` (without the dot), shown under `name`.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveFileOptions {
    std::string title;
    // Proposed name of the new file.
    std::string file_name;
    // The first one is selected at start.
    std::vector<FileFilter> filters;
    Window* parent = nullptr;
};

// A message dialog as its opener holds it: it tells whether the dialog is
// still open and brings it forward, and it never keeps the dialog open.
class MessageDialog {
public:
    MessageDialog() = default;
    bool is_open() const;
    // False when it is closed.
    bool bring_forward() const;

private:
    struct Shown;
    explicit MessageDialog(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
    std::shared_ptr<Shown> shown_;
    friend class Dialogs;
};

class Dialogs {
public:
    using PathDone = std::function<void(std::optional<std::filesystem::path>)>;

    // The text of the chosen button, or none when the dialog was closed
    // otherwise. It opens with its `focused` button focused, the focus shown.
    static MessageDialog message(MessageOptions options, std::function<void(std::optional<std::string>)> done);
    // "OK" gives true; "Cancel" or closing gives false.
    static void confirm(MessageOptions options, std::function<void(bool)> done);
    // The chosen local folder, or none when cancelled.
    static void pick_folder(FolderOptions options, PathDone done);
    // The chosen local file to write, or none when cancelled; replacing an
    // existing file is confirmed first.
    static void save_file(SaveFileOptions options, PathDone done);
};

}  // namespace vantor::framework
