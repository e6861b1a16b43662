#pragma once

// A release's content files carried from one contents folder into another:
// what the destination already holds checked is kept, the rest copied from
// the source where it lies there, checked again, and otherwise left for the
// download. Nothing in the source is ever changed.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "download/unpack/copy.h"
#include "library/game_contents.h"
#include "library/release_records.h"

namespace vantor::download {

using library::GameContents;
using library::Installation;
using library::Problem;

// On the blocking pool, as one job; a failure of the job itself is
// storage_unavailable.
boost::asio::awaitable<std::optional<Problem>> transfer_release(GameContents store, GameContents other,
                                                                Installation release,
                                                                std::shared_ptr<const unpack::StopFlag> stop);

// The same on the caller's thread.
std::optional<Problem> transfer_release_here(const GameContents& store, const GameContents& other,
                                             const Installation& release, const unpack::StopFlag& stop);

}  // namespace vantor::download
