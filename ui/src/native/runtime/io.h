#pragma once

// The run time's io_context, for the files that run coroutines on it.

#include <boost/asio/io_context.hpp>

namespace vantor::ui::runtime {

// Started on first use; its thread runs until the process ends.
boost::asio::io_context& io_context();

}  // namespace vantor::ui::runtime
