// A copy-on-write view of a real directory: every file is read from the directory until it is
// changed, and every change (a write, a rename, a delete) is kept in memory and seen only
// through this view. The directory itself is only ever read: no file in it is opened for
// writing, created, renamed or deleted, and it is not locked.
//
// The view refuses what the directory would: a write-protected file is not opened for update,
// deleted or replaced, and a link or a special file is not replaced, with the platform's own
// refusals. A file opened for update is read from the directory until it is first written.
// A link is read through to the file it leads to, as the directory holds it. A file of the
// directory that is renamed keeps no copy: it is read from the directory under its new name.
//
// What the view holds in memory is the files changed in place, whole, and the new files, whole,
// unless a sink takes them: then the view keeps only their size, owner and mode, and hands
// every write to the sink, which keeps what its owner needs of the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/kit/memory_file_system.hpp"

namespace vk::memory {

// Takes the bytes written to a new file in the place of the view.
class sink {
 public:
  virtual ~sink() = default;
  // `bytes` written at `offset`; an error fails the write.
  virtual std::error_code write(std::uint64_t offset, std::span<const unsigned char> bytes) = 0;
};

// The sink for a file made under `name`, or none where the view is to hold the file itself.
using sink_maker = std::function<std::unique_ptr<sink>(const std::string& name)>;

// What the directory refuses as a whole, as the system would answer a run in it.
struct directory_refusals {
  std::error_code entries;  // making, deleting or renaming a file: the directory's permission
  std::error_code writes;   // opening any file for writing: a read-only file system
};

class overlay_file_system final : public platform::file_system {
 public:
  // Over `directory`, which the view keeps and only reads.
  explicit overlay_file_system(std::unique_ptr<platform::file_system> directory,
                               sink_maker sinks = nullptr, directory_refusals refused = {});
  ~overlay_file_system() override;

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

  // The sink of the file the view has under `name`, if a sink took it. A file that went to a
  // sink opens for reading, tells its status, and fails every read.
  sink* sink_of(const std::string& name) const;

 private:
  class update_file;
  class sink_file;
  struct sunk;
  enum class place { nowhere, directory, memory, sink };
  place where(const std::string& name) const;
  // The directory's name of the file the view shows under `name`.
  std::string source(const std::string& name) const;
  // Brings the directory's file shown as `name` into memory, with its owner and mode.
  std::error_code copy_up(const std::string& name);
  // Why `name` may not be changed in place, replaced or deleted, if it may not.
  std::error_code refusal_to_change(const std::string& name);
  // Drops whatever the view has under `name`.
  void forget(const std::string& name);
  // Moves the file `from` to `to`, where nothing is left.
  std::error_code move(const std::string& from, const std::string& to);

  std::unique_ptr<platform::file_system> directory_;
  sink_maker sinks_;
  directory_refusals refused_;
  memory_file_system changed_{without_device};         // the files made or changed, held whole
  std::map<std::string, std::shared_ptr<sunk>> sunk_;  // the files whose bytes went to sinks
  std::uint64_t sunk_made_ = 0;
  std::map<std::string, std::string> moved_;  // the directory's files renamed: new name to old
  std::set<std::string> hidden_;              // the directory's names the view has no file under
};

}  // namespace vk::memory
