#pragma once

// Start-up of the analytics glue: the client with its start-up event,
// registered as the program's state, and the uploader beside it.

#include <string>
#include <vector>

namespace vantor::framework {
class Application;
}

namespace vantor::ui::analytics {

// `arguments` are the program's, its path first.
void start_analytics(framework::Application& app, const std::vector<std::string>& arguments);

}  // namespace vantor::ui::analytics
