// A file system in memory that can fail any one operation, or cut the power right after
// it, and then tell what the storage device may hold.
//
// It keeps, per file, the content the programs see and the content as last synced; and per
// directory entry, the entries as the programs see them and as of the last sync_directory,
// with every change made since then in order. That is what a journaling file system
// promises in its weakest ordering mode: file data is on the device once the file is
// synced, and directory changes reach the device in the order they were made, all of them
// once the directory is synced, any first few of them before.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::memory {

// Every file of a directory with its content.
using directory_state = std::map<std::string, std::string>;

enum class operation_kind {
  open,
  read,
  write,
  seek,
  flush,
  sync,
  close,
  remove,
  rename,
  sync_directory,
  status,  // of an open file or of a name
  owner,   // take_owner_and_mode
  lock,
  list  // of the directory's names
};

const char* to_string(operation_kind kind);

// One operation as the programs called it, for messages and for telling which failures a
// run may pass over.
struct operation {
  long index = 0;  // 1 for the first operation of the run
  operation_kind kind = operation_kind::open;
  std::string name;  // the file operated on; empty for sync_directory
  platform::open_mode mode = platform::open_mode::read;  // of an open
  std::string target;                                    // the new name of a rename
};

std::string to_string(const operation& op);

// A file system in memory that keeps only what the programs see: no second copy of each file
// as the device holds it, so half the memory, and nothing to tell of a power cut.
struct without_device_t {
  explicit without_device_t() = default;
};
inline constexpr without_device_t without_device{};

class memory_file_system final : public platform::file_system {
 public:
  // A directory whose files are all on the device.
  explicit memory_file_system(const directory_state& files = {});
  // An empty directory with no device behind it: after_power_cut() tells only what the
  // programs see now.
  explicit memory_file_system(without_device_t) : keeps_device_(false) {}
  ~memory_file_system() override;

  // Operation k (1 for the first) fails in its own way: an open with "permission denied"
  // (with "no space" where it would create), a read with an I/O error, a write with "no
  // space" after half its bytes went in, a flush, sync or close with "no space", a delete,
  // rename or change of owner with "permission denied", a directory sync or a status with an
  // I/O error, and a lock as held by another run. The operations before and after it work.
  void fail_operation(long k) { fail_at_ = k; }

  // Operation k completes, then the power goes: every later operation fails with an I/O
  // error and changes nothing.
  void crash_after(long k) { crash_at_ = k; }

  long operations() const { return count_; }
  // The operation that failed or after which the power went, once it has happened.
  const std::optional<operation>& fault() const { return fault_; }
  // Every operation so far, in order.
  const std::vector<operation>& log() const { return log_; }

  // The directory as the programs see it now.
  directory_state visible() const;
  // Its names, and whether it has the file `name`, with no operation.
  std::vector<std::string> names() const;
  bool contains(const std::string& name) const { return entries_.count(name) > 0; }

  // Every state in which a power cut now may leave the device: the synced directory with
  // the first 0, 1, ... or all of the changes made since, each file in it with its content
  // as last synced or as written.
  std::vector<directory_state> after_power_cut() const;

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override;
  std::error_code remove(const std::string& name) override;
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override;
  std::error_code rename_replace(const std::string& from, const std::string& to) override;
  std::error_code sync_directory() override;
  std::error_code status(const std::string& name, platform::file_status* result) override;
  std::error_code lock(std::chrono::milliseconds wait) override;
  std::error_code list(std::vector<std::string>* result) override;

  // Puts the file `name` with `content`, on the device, and the owner, group and permission
  // bits of `like` in the directory, in the place of any file of that name; no operation.
  void put(const std::string& name, std::string content, const platform::file_status& like);

  // The game writes to the file `name` while a run goes on: `content` is appended, and the
  // file's status shows the change.
  void append_meanwhile(const std::string& name, const std::string& content);
  // Right after operation k has taken effect, the game appends `content` to the file `name`.
  void append_after(long k, const std::string& name, const std::string& content) {
    append_at_ = k;
    append_name_ = name;
    append_content_ = content;
  }

 private:
  class memory_file;
  struct node {
    std::string content;  // as the programs see it
    std::string synced;   // as it is on the device
    std::uint64_t inode = 0;
    std::int64_t version = 0;  // counts the changes: the status's times
    std::uint32_t owner = 0, group = 0, mode = 0644;
  };
  std::shared_ptr<node> new_node(std::string content);
  static platform::file_status status_of(const node& n);
  using entries = std::map<std::string, std::shared_ptr<node>>;

  // Counts an operation. Returns the error it is to fail with, if any.
  std::error_code begin(operation_kind kind, const std::string& name,
                        platform::open_mode mode = platform::open_mode::read,
                        const std::string& target = "");
  // Called when an operation has taken effect: the power may go now.
  void done();
  std::error_code finish(std::error_code e) {
    done();
    return e;
  }
  void changed_directory() {
    if (keeps_device_) pending_.push_back(entries_);
  }

  entries entries_;               // the directory as the programs see it
  entries synced_entries_;        // as of the last sync_directory
  std::vector<entries> pending_;  // the directory after each change since then
  std::uint64_t inodes_ = 0;
  long count_ = 0;
  long fail_at_ = 0;
  long crash_at_ = 0;
  long append_at_ = 0;
  std::string append_name_, append_content_;
  bool dead_ = false;
  bool keeps_device_ = true;  // each file's content as last synced, besides as seen
  std::optional<operation> fault_;
  std::vector<operation> log_;
};

}  // namespace vk::memory
