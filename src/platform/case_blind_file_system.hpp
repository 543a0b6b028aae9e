// Names looked up as the game's home platform looks them up, over any file_system.
//
// The game runs where letter case is no part of a name, and its files reach the host in any
// case: all lower under one emulator, all upper under another, mixed where a sysop unpacked
// them by hand. This layer gives every name it is handed to the file system below it as the
// entry of exactly that name if there is one; otherwise as the one entry equal to it ignoring
// the case of the ASCII letters. Where several entries are, none exactly, the name is
// ambiguous and every operation on it fails with refusal::several_in_other_case (errors.hpp).
//
// A name found nowhere is made in the letter case of the game in this directory: all lower
// when the game's files there are all lower case, as spelt otherwise. A file renamed to a
// name found nowhere takes the case of its old name when that is all lower or all upper. A
// rename never takes the name of a file that has it in another letter case: it replaces that
// file, or fails where it must not replace.
//
// Only an exact name costs nothing more than one status call; any other name costs a listing
// of the directory.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file_system.hpp"

namespace vk::platform {

class case_blind_file_system final : public file_system {
 public:
  // Over `target`, which must outlive the layer; `game_names` are the names of the game's
  // files, whose letter case in the directory tells the game's.
  case_blind_file_system(file_system& target, std::span<const std::string_view> game_names);
  // Over `target`, which the layer keeps.
  case_blind_file_system(std::unique_ptr<file_system> target,
                         std::span<const std::string_view> game_names);

  std::error_code open(const std::string& name, open_mode mode,
                       std::unique_ptr<file>* result) override;
  std::error_code remove(const std::string& name) override;
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override;
  std::error_code rename_replace(const std::string& from, const std::string& to) override;
  std::error_code sync_directory() override;
  std::error_code status(const std::string& name, file_status* result) override;
  std::error_code lock(std::chrono::milliseconds wait) override;
  std::error_code list(std::vector<std::string>* result) override;
  std::string name_on_disk(const std::string& name) override;

 private:
  // What a name leads to in the directory.
  struct lookup {
    std::error_code error;  // the name cannot be told: nothing is to be done with it
    std::string name;       // the entry's name, or the name to make it under
    bool found = false;
    bool status_known = false;  // `status` is the entry's: it was found by its exact name
    file_status status;
    std::vector<std::string> listing;  // the directory's names, where they were needed
  };
  lookup find(const std::string& name);
  // The name for a file `name` made in a directory of these entries.
  std::string made_name(const std::string& name, const std::vector<std::string>& listing) const;
  // The name a rename of the entry `from` gives the file `to` when it names no entry.
  std::string renamed_name(const std::string& from, const lookup& to) const;
  // The names on disk of a rename from `from` to `to`: the file found, and the target found
  // or the name it is made under.
  std::error_code rename_names(const std::string& from, const std::string& to, std::string* source,
                               std::string* target);

  std::unique_ptr<file_system> owned_;
  file_system& target_;
  std::vector<std::string> game_names_;
};

}  // namespace vk::platform
