// The start of every run: the game directory taken for this run alone, and known to keep what
// is written to it.
#pragma once

#include <chrono>
#include <string>

#include "failure.hpp"
#include "platform/file_system.hpp"

namespace vk {

// How long a run waits for another run of ours in the same directory to end.
inline constexpr std::chrono::seconds lock_patience{60};

// Takes the directory's lock and checks that its entries can be synced, before any file is
// touched; ends the run (throws run_failure) otherwise. The game itself takes no such lock:
// this keeps our own runs apart, one after the other.
inline void take_game_directory(platform::file_system& fs) {
  const std::string directory = "the game directory";
  if (const std::error_code e = fs.lock(lock_patience)) {
    if (e == std::errc::resource_unavailable_try_again)
      fail("Error: The game directory is in use by another run.\n",
           directory + ": another run held its lock for " + std::to_string(lock_patience.count()) +
               " seconds");
    fail("Error: Could not open the game directory.\n", directory + ": " + e.message());
  }
  // A directory that cannot be synced would lose a replacement after a power cut: better no
  // change at all.
  if (const std::error_code e = fs.sync_directory())
    fail("Error: Could not sync the game directory.\n", directory + ": " + e.message());
}

}  // namespace vk
