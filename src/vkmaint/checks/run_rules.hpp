// What every state that a maintenance run leaves behind must keep, whatever failed. Plain
// functions, so that the tests and the fuzz targets hold the runs to the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/memory_file_system.hpp"

namespace vk::fault {

inline const std::vector<std::string> data_files{"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",
                                                 "VKBET.DAT", "VKMSG.DAT"};

// The names the game compares: equal without regard to the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b);

// Each rule returns an empty string when it is kept, and otherwise what is wrong.

// Every data file of `state` holds its complete old bytes (`before`) or its complete new
// bytes (`after`, the fault-free run's), or is absent where the fault-free run deletes it.
// VKCHAL.DAT may also be in the game's own intermediate state: its old records, of which
// some that name a `dropped` player are withdrawn in place (age -1), before the aging
// removes them. Once PLAYER.DAT no longer holds the dropped players, no live challenge of
// theirs may remain. Today's log is in VKLOG.DAT or in VKYLOG.DAT.
std::string old_or_new_violation(const memory::directory_state& state,
                                 const memory::directory_state& before,
                                 const memory::directory_state& after,
                                 const std::vector<std::string>& dropped);

// The lines a run prints that are no failure: the notices of files with nothing to move.
bool is_notice(const std::string& line);

// A run that completed printed only notices.
std::string notices_violation(const std::string& output);

// A run that failed printed its notices, then one failure line, and returned 1.
std::string failure_violation(int status, const std::string& output);

// How a run whose operation `failed` failed may end, leaving `left`: with status 1 after its
// notices and one failure line; or completed with only notices, where the failure cost
// nothing, so that the data files are those of the fault-free run (`after`). No failure is
// passed over while a data file is left unmaintained: an event file that is there but cannot
// be opened is no missing file.
std::string failed_run_violation(int status, const std::string& output,
                                 const memory::directory_state& left,
                                 const memory::directory_state& after,
                                 const memory::operation& failed);

// What a run whose operation `failed` failed, ending with `status`, leaves on standard error
// (`err`): nothing after a complete run; after a failure one line, `program`'s name, the file
// and a cause; the file is the one the failed operation worked on (either name of a rename),
// or the game directory for its lock.
std::string reason_violation(const std::string& program, int status, const std::string& err,
                             const memory::operation& failed);

// A run without fault from `state` completes with status 0, prints no failure and leaves no
// scratch file of its own.
std::string rerun_violation(const memory::directory_state& state);

}  // namespace vk::fault
