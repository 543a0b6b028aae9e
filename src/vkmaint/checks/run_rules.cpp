#include "vkmaint/checks/run_rules.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include "records.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::fault {
namespace {

std::optional<std::string> find(const memory::directory_state& state, const std::string& name) {
  const auto it = state.find(name);
  if (it == state.end()) return std::nullopt;
  return it->second;
}

// The lines of a program's output, their line feeds dropped.
std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string describe(const std::optional<std::string>& content) {
  return content ? std::to_string(content->size()) + " bytes" : "absent";
}

challenge challenge_at(const std::string& file, std::size_t at) {
  challenge tc;
  std::copy_n(file.begin() + std::ptrdiff_t(at), chal_rec, tc.bytes.begin());
  return tc;
}

bool names_dropped(const challenge& tc, const std::vector<std::string>& dropped) {
  return std::any_of(dropped.begin(), dropped.end(), [&](const std::string& name) {
    return same_name(tc.text(challenge_fields::er), name) ||
           same_name(tc.text(challenge_fields::ee), name);
  });
}

// The old challenge file with some of the dropped players' challenges withdrawn in place.
bool partly_withdrawn(const std::string& now, const std::string& old,
                      const std::vector<std::string>& dropped) {
  if (now.size() != old.size()) return false;
  const std::size_t whole = old.size() - old.size() % chal_rec;
  if (!std::equal(now.begin() + std::ptrdiff_t(whole), now.end(),
                  old.begin() + std::ptrdiff_t(whole)))
    return false;
  for (std::size_t at = 0; at < whole; at += chal_rec) {
    const challenge was = challenge_at(old, at), is = challenge_at(now, at);
    if (is.bytes == was.bytes) continue;
    challenge withdrawn = was;
    withdrawn.set(challenge_fields::age, std::int16_t{-1});
    if (!names_dropped(was, dropped) || is.bytes != withdrawn.bytes) return false;
  }
  return true;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return same_ignoring_ascii_case(a, b);
}

std::string old_or_new_violation(const memory::directory_state& state,
                                 const memory::directory_state& before,
                                 const memory::directory_state& after,
                                 const std::vector<std::string>& dropped) {
  for (const std::string& name : data_files) {
    const std::optional<std::string> now = find(state, name), old = find(before, name),
                                     fresh = find(after, name);
    if (now == old || now == fresh) continue;
    if (name == "VKCHAL.DAT" && now && old && partly_withdrawn(*now, *old, dropped)) continue;
    return name + " is " + describe(now) + ", neither its old " + describe(old) + " nor its new " +
           describe(fresh);
  }
  if (find(state, "PLAYER.DAT") == find(after, "PLAYER.DAT")) {
    const std::string challenges = find(state, "VKCHAL.DAT").value_or("");
    for (std::size_t at = 0; at + chal_rec <= challenges.size(); at += chal_rec) {
      const challenge tc = challenge_at(challenges, at);
      if (names_dropped(tc, dropped) && tc.get(challenge_fields::age) >= 0)
        return "PLAYER.DAT has lost the dropped players, but challenge " +
               std::to_string(at / chal_rec) + " of VKCHAL.DAT still names one of them";
    }
  }
  const std::optional<std::string> today = find(before, "VKLOG.DAT");
  if (today && find(state, "VKLOG.DAT") != today && find(state, "VKYLOG.DAT") != today)
    return "today's log is lost";
  return "";
}

bool is_notice(const std::string& line) {
  static const std::vector<std::string> notices{
      "There were no active players to move.",    "No challenges have been made yet.",
      "There were no active challenges to move.", "No winnings have been made yet.",
      "There were no active winnings to move.",   "No bets have been made yet.",
      "There were no active bets to move.",       "There are no messages to check.",
      "There were no active messages to move.",
  };
  return std::find(notices.begin(), notices.end(), line) != notices.end();
}

std::string notices_violation(const std::string& output) {
  for (const std::string& line : lines_of(output))
    if (!is_notice(line)) return "printed \"" + line + "\"";
  return "";
}

std::string failure_violation(int status, const std::string& output) {
  const std::vector<std::string> lines = lines_of(output);
  if (status != 1) return "status " + std::to_string(status) + ", not 1";
  if (lines.empty() || output.back() != '\n') return "no whole failure line in \"" + output + "\"";
  if (is_notice(lines.back()) || lines.back().empty())
    return "the last line is no failure: \"" + output + "\"";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (!is_notice(lines[i])) return "more than one failure line: \"" + output + "\"";
  return "";
}

std::string failed_run_violation(int status, const std::string& output,
                                 const memory::directory_state& left,
                                 const memory::directory_state& after, const memory::operation&) {
  if (status != 0) return failure_violation(status, output);
  for (const std::string& name : data_files) {
    if (find(left, name) != find(after, name))
      return name + " is " + describe(find(left, name)) +
             " after a run that completed, not the fault-free run's " + describe(find(after, name));
  }
  return notices_violation(output);
}

std::string reason_violation(const std::string& program, int status, const std::string& err,
                             const memory::operation& failed) {
  if (status == 0) return err.empty() ? "" : "a complete run gave a reason: \"" + err + "\"";
  const std::string quoted = "\"" + err + "\"";
  if (err.empty() || err.back() != '\n' || std::count(err.begin(), err.end(), '\n') != 1)
    return "not one reason line: " + quoted;
  const std::string start = program + ": ";
  if (err.compare(0, start.size(), start) != 0)
    return "the reason names no " + program + ": " + quoted;
  std::vector<std::string> files;
  if (failed.kind == memory::operation_kind::lock)
    files = {"the game directory"};
  else if (!failed.name.empty())
    files = {failed.name};
  if (!failed.target.empty()) files.push_back(failed.target);
  const std::string named = err.substr(start.size(), err.size() - start.size() - 1);
  const std::size_t colon = named.find(": ");
  if (colon == std::string::npos || colon + 2 == named.size())
    return "no file and cause in " + quoted;
  if (files.empty()) return "";
  if (std::find(files.begin(), files.end(), named.substr(0, colon)) == files.end())
    return "the reason names another file than the failed operation's: " + quoted;
  return "";
}

std::string rerun_violation(const memory::directory_state& state) {
  memory::memory_file_system fs(state);
  std::ostringstream out;
  const int status = maint::run_maintenance(fs, out);
  if (status != 0)
    return "the rerun ended with status " + std::to_string(status) + ": " + out.str();
  if (std::string e = notices_violation(out.str()); !e.empty()) return "the rerun " + e;
  const memory::directory_state after = fs.visible();
  // A scratch file that an earlier run left and this one had no use for may stay as it was.
  for (const char* scratch : {"NEW.DAT", "TEMP.DAT"})
    if (after.count(scratch) && find(state, scratch) != after.at(scratch))
      return std::string("the rerun left ") + scratch;
  return "";
}

}  // namespace vk::fault
