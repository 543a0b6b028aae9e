// A file system that fails chosen operations on one file and passes the rest on to the
// one it wraps: enough to show what a full disk or a bad sector does to a run.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/forwarding_file_system.hpp"

namespace vk::test {

enum class file_operation { write, flush, sync, close, read };

class failing_file_system final : public platform::forwarding_file_system {
 public:
  // Fails operation `op` on files opened under `name` from its `nth` call on (1 = first):
  // a read with an I/O error, the others with "no space". With `open_number`, only the file
  // of that open of `name` fails (1 = the first).
  failing_file_system(platform::file_system& target, std::string name, file_operation op,
                      int nth = 1, int open_number = 0)
      : forwarding_file_system(target),
        name_(std::move(name)),
        op_(op),
        nth_(nth),
        open_number_(open_number) {}

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override;

 private:
  class failing_file;
  bool fails_now(file_operation op);

  std::string name_;
  file_operation op_;
  int nth_;
  int open_number_;
  int opens_ = 0;
  int calls_ = 0;
};

// A file system that can sync no directory (as some network file systems cannot), every
// other operation passed on.
class unsyncable_file_system final : public platform::forwarding_file_system {
 public:
  using forwarding_file_system::forwarding_file_system;
  std::error_code sync_directory() override { return std::make_error_code(std::errc::io_error); }
};

}  // namespace vk::test
