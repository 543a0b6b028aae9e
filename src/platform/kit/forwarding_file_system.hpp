// The bases of a file system, or a file, that changes only a part of another: the test doubles
// and vkdata's views derive from these and pass every other operation on to the file system,
// or the file, they wrap.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::platform {

class forwarding_file : public file {
 public:
  explicit forwarding_file(std::unique_ptr<file> target) : target_(std::move(target)) {}

  read_result read(std::span<unsigned char> buffer) override { return target_->read(buffer); }
  std::error_code write(std::span<const unsigned char> buffer) override {
    return target_->write(buffer);
  }
  std::error_code seek(std::uint64_t offset) override { return target_->seek(offset); }
  std::error_code flush() override { return target_->flush(); }
  std::error_code sync() override { return target_->sync(); }
  std::error_code close() override { return target_->close(); }
  std::error_code status(file_status* result) override { return target_->status(result); }
  std::error_code take_owner_and_mode(const file_status& like) override {
    return target_->take_owner_and_mode(like);
  }

 private:
  std::unique_ptr<file> target_;
};

class forwarding_file_system : public file_system {
 public:
  explicit forwarding_file_system(file_system& target) : target_(target) {}

  std::error_code open(const std::string& name, open_mode mode,
                       std::unique_ptr<file>* result) override {
    return target_.open(name, mode, result);
  }
  std::error_code remove(const std::string& name) override { return target_.remove(name); }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    return target_.rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    return target_.rename_replace(from, to);
  }
  std::error_code sync_directory() override { return target_.sync_directory(); }
  std::error_code status(const std::string& name, file_status* result) override {
    return target_.status(name, result);
  }
  std::error_code lock(std::chrono::milliseconds wait) override { return target_.lock(wait); }
  std::error_code list(std::vector<std::string>* result) override { return target_.list(result); }
  std::string name_on_disk(const std::string& name) override { return target_.name_on_disk(name); }

 protected:
  file_system& target() { return target_; }

 private:
  file_system& target_;
};

}  // namespace vk::platform
