// A file system over another that throws from one chosen operation, as an allocation that
// fails deep inside a run would: the run must still end with its one line.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "platform/kit/forwarding_file_system.hpp"

namespace vk::fault {

class throwing_file_system final : public platform::forwarding_file_system {
 public:
  // Operation k (1 for the first, of the file system and of every file it opened) throws
  // std::bad_alloc before it reaches `inner`; 0 throws from none, and only counts.
  throwing_file_system(platform::file_system& inner, long k)
      : forwarding_file_system(inner), throw_at_(k) {}

  long operations() const { return count_; }
  bool thrown() const { return throw_at_ > 0 && count_ >= throw_at_; }

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    next();
    const std::error_code e = forwarding_file_system::open(name, mode, result);
    if (!e) *result = std::make_unique<throwing_file>(*this, std::move(*result));
    return e;
  }
  std::error_code remove(const std::string& name) override {
    return next(), forwarding_file_system::remove(name);
  }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    return next(), forwarding_file_system::rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    return next(), forwarding_file_system::rename_replace(from, to);
  }
  std::error_code sync_directory() override {
    return next(), forwarding_file_system::sync_directory();
  }
  std::error_code status(const std::string& name, platform::file_status* result) override {
    return next(), forwarding_file_system::status(name, result);
  }
  std::error_code lock(std::chrono::milliseconds wait) override {
    return next(), forwarding_file_system::lock(wait);
  }

 private:
  class throwing_file final : public platform::forwarding_file {
   public:
    throwing_file(throwing_file_system& fs, std::unique_ptr<platform::file> inner)
        : forwarding_file(std::move(inner)), fs_(fs) {}
    platform::read_result read(std::span<unsigned char> buffer) override {
      return fs_.next(), forwarding_file::read(buffer);
    }
    std::error_code write(std::span<const unsigned char> buffer) override {
      return fs_.next(), forwarding_file::write(buffer);
    }
    std::error_code seek(std::uint64_t offset) override {
      return fs_.next(), forwarding_file::seek(offset);
    }
    std::error_code flush() override { return fs_.next(), forwarding_file::flush(); }
    std::error_code sync() override { return fs_.next(), forwarding_file::sync(); }
    std::error_code close() override { return fs_.next(), forwarding_file::close(); }
    std::error_code status(platform::file_status* result) override {
      return fs_.next(), forwarding_file::status(result);
    }
    std::error_code take_owner_and_mode(const platform::file_status& like) override {
      return fs_.next(), forwarding_file::take_owner_and_mode(like);
    }

   private:
    throwing_file_system& fs_;
  };

  void next() {
    if (++count_ == throw_at_) throw std::bad_alloc();
  }

  long throw_at_;
  long count_ = 0;
};

}  // namespace vk::fault
