// A copy-on-write view of a real directory: every file is read from the directory until it is
// changed, and every change (a write, a rename, a delete) is kept in memory and seen only
// through this view. The directory itself is only ever read: no file in it is opened for
// writing, created, renamed or deleted, and it is not locked.
//
// The view refuses what the directory would: a write-protected file is not opened for update,
// deleted or replaced, and a link or a special file is not replaced, with the platform's own
// refusals. A file opened for update is read from the directory until it is first written.
// A link is read through to the file it leads to, as the directory holds it; a
// link that is renamed becomes a copy of that file in memory.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/memory_file_system.hpp"
#include "platform/file_system.hpp"

namespace vk::memory {

class overlay_file_system final : public platform::file_system {
 public:
  // Over `directory`, which the view keeps and only reads.
  explicit overlay_file_system(std::unique_ptr<platform::file_system> directory);

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override;
  std::error_code remove(const std::string& name) override;
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override;
  std::error_code rename_replace(const std::string& from, const std::string& to) override;
  // Nothing reaches a device: both succeed at once.
  std::error_code sync_directory() override { return {}; }
  std::error_code lock(std::chrono::milliseconds) override { return {}; }
  std::error_code status(const std::string& name, platform::file_status* result) override;
  std::error_code list(std::vector<std::string>* result) override;

 private:
  class update_file;
  enum class place { nowhere, directory, memory };
  place where(const std::string& name) const;
  // Brings the directory's file `name` into memory, with its owner and mode.
  std::error_code copy_up(const std::string& name);
  // Why `name` may not be changed in place, replaced or deleted, if it may not.
  std::error_code refusal_to_change(const std::string& name);

  std::unique_ptr<platform::file_system> directory_;
  memory_file_system changed_;    // every file made or changed through the view
  std::set<std::string> hidden_;  // the directory's files the view has deleted or moved
};

}  // namespace vk::memory
