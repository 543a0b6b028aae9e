#include "platform/case_blind_file_system.hpp"

#include <algorithm>
#include <utility>

#include "game_files.hpp"

namespace vk::platform {
namespace {

bool has_upper(const std::string& name) {
  return std::any_of(name.begin(), name.end(), is_ascii_upper);
}
bool has_lower(const std::string& name) {
  return std::any_of(name.begin(), name.end(), is_ascii_lower);
}

}  // namespace

case_blind_file_system::case_blind_file_system(file_system& target,
                                               std::span<const std::string_view> game_names)
    : target_(target), game_names_(game_names.begin(), game_names.end()) {}

case_blind_file_system::case_blind_file_system(std::unique_ptr<file_system> target,
                                               std::span<const std::string_view> game_names)
    : owned_(std::move(target)),
      target_(*owned_),
      game_names_(game_names.begin(), game_names.end()) {}

case_blind_file_system::lookup case_blind_file_system::find(const std::string& name) {
  lookup result;
  result.name = name;
  const std::error_code e = target_.status(name, &result.status);
  if (!e) {
    result.found = result.status_known = true;
    return result;
  }
  if (e != std::errc::no_such_file_or_directory) {
    result.error = e;
    return result;
  }
  if ((result.error = target_.list(&result.listing))) return result;
  std::vector<const std::string*> matches;
  for (const std::string& entry : result.listing) {
    if (entry == name) {  // made since the status call
      result.found = true;
      return result;
    }
    if (same_ignoring_ascii_case(entry, name)) matches.push_back(&entry);
  }
  if (matches.size() > 1) {
    result.error = refusal::several_in_other_case;
  } else if (matches.size() == 1) {
    result.name = *matches.front();
    result.found = true;
  } else {
    result.name = made_name(name, result.listing);
  }
  return result;
}

std::string case_blind_file_system::made_name(const std::string& name,
                                              const std::vector<std::string>& listing) const {
  bool any = false, all_lower = true;
  for (const std::string& entry : listing) {
    const bool game_file =
        std::any_of(game_names_.begin(), game_names_.end(),
                    [&](const std::string& g) { return same_ignoring_ascii_case(entry, g); });
    if (!game_file) continue;
    any = true;
    if (has_upper(entry)) all_lower = false;
  }
  return any && all_lower ? in_ascii_lower(name) : name;
}

std::string case_blind_file_system::renamed_name(const std::string& from, const lookup& to) const {
  if (!has_upper(from) && has_lower(from)) return in_ascii_lower(to.name);
  if (has_upper(from) && !has_lower(from)) return in_ascii_upper(to.name);
  return to.name;  // already in the game's case
}

std::error_code case_blind_file_system::open(const std::string& name, open_mode mode,
                                             std::unique_ptr<file>* result) {
  result->reset();
  const lookup found = find(name);
  if (found.error) return found.error;
  return target_.open(found.name, mode, result);
}

std::error_code case_blind_file_system::remove(const std::string& name) {
  const lookup found = find(name);
  if (found.error) return found.error;
  return target_.remove(found.name);
}

std::error_code case_blind_file_system::rename_names(const std::string& from, const std::string& to,
                                                     std::string* source, std::string* target) {
  const lookup found = find(from);
  if (found.error) return found.error;
  const lookup to_found = find(to);
  if (to_found.error) return to_found.error;
  *source = found.name;
  // A file of the new name in other case is the target: a rename that never replaces fails
  // as it would over it, one that replaces keeps its name.
  *target = to_found.found ? to_found.name : renamed_name(found.name, to_found);
  return {};
}

std::error_code case_blind_file_system::rename_noreplace(const std::string& from,
                                                         const std::string& to) {
  std::string source, target;
  if (const std::error_code e = rename_names(from, to, &source, &target)) return e;
  return target_.rename_noreplace(source, target);
}

std::error_code case_blind_file_system::rename_replace(const std::string& from,
                                                       const std::string& to) {
  std::string source, target;
  if (const std::error_code e = rename_names(from, to, &source, &target)) return e;
  return target_.rename_replace(source, target);
}

std::error_code case_blind_file_system::sync_directory() {
  return target_.sync_directory();
}

std::error_code case_blind_file_system::status(const std::string& name, file_status* result) {
  const lookup found = find(name);
  if (found.error) return found.error;
  if (!found.found) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!found.status_known) return target_.status(found.name, result);
  *result = found.status;
  return {};
}

std::error_code case_blind_file_system::lock(std::chrono::milliseconds wait) {
  return target_.lock(wait);
}

std::error_code case_blind_file_system::list(std::vector<std::string>* result) {
  return target_.list(result);
}

std::string case_blind_file_system::name_on_disk(const std::string& name) {
  const lookup found = find(name);
  return found.error ? name : found.name;
}

std::unique_ptr<file_system> case_blind(std::unique_ptr<file_system> target) {
  return std::make_unique<case_blind_file_system>(std::move(target), game_file_names);
}

}  // namespace vk::platform
