// A file system that fails chosen operations on one file and passes the rest on to the
// real one: enough to show what a full disk or a bad sector does to a run.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.hpp"

namespace vk::test {

enum class file_operation { write, flush, sync, close, read };

class failing_file_system final : public platform::file_system {
 public:
  // Fails operation `op` on files opened under `name` from its `nth` call on (1 = first).
  failing_file_system(std::string name, file_operation op, int nth = 1)
      : name_(std::move(name)), op_(op), nth_(nth) {}

  int writes_to(const std::string& name) const { return name == name_ ? writes_ : 0; }

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override;
  std::error_code remove(const std::string& name) override { return real().remove(name); }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    return real().rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    return real().rename_replace(from, to);
  }
  std::error_code sync_directory() override { return real().sync_directory(); }

 private:
  class failing_file;
  static platform::file_system& real() { return platform::system_file_system(); }
  bool fails_now(file_operation op);

  std::string name_;
  file_operation op_;
  int nth_;
  int calls_ = 0;
  int writes_ = 0;
};

}  // namespace vk::test
