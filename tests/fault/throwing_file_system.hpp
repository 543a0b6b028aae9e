// A file system over another that throws from one chosen operation, as an allocation that
// fails deep inside a run would: the run must still end with its one line.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "platform/file_system.hpp"

namespace vk::fault {

class throwing_file_system final : public platform::file_system {
 public:
  // Operation k (1 for the first, of the file system and of every file it opened) throws
  // std::bad_alloc before it reaches `inner`; 0 throws from none, and only counts.
  throwing_file_system(platform::file_system& inner, long k) : inner_(inner), throw_at_(k) {}

  long operations() const { return count_; }
  bool thrown() const { return throw_at_ > 0 && count_ >= throw_at_; }

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    next();
    std::unique_ptr<platform::file> opened;
    const std::error_code e = inner_.open(name, mode, &opened);
    if (!e) *result = std::make_unique<throwing_file>(*this, std::move(opened));
    return e;
  }
  std::error_code remove(const std::string& name) override {
    next();
    return inner_.remove(name);
  }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    next();
    return inner_.rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    next();
    return inner_.rename_replace(from, to);
  }
  std::error_code sync_directory() override {
    next();
    return inner_.sync_directory();
  }

 private:
  class throwing_file final : public platform::file {
   public:
    throwing_file(throwing_file_system& fs, std::unique_ptr<platform::file> inner)
        : fs_(fs), inner_(std::move(inner)) {}
    platform::read_result read(std::span<unsigned char> buffer) override {
      fs_.next();
      return inner_->read(buffer);
    }
    std::error_code write(std::span<const unsigned char> buffer) override {
      fs_.next();
      return inner_->write(buffer);
    }
    std::error_code seek(std::uint64_t offset) override {
      fs_.next();
      return inner_->seek(offset);
    }
    std::error_code flush() override {
      fs_.next();
      return inner_->flush();
    }
    std::error_code sync() override {
      fs_.next();
      return inner_->sync();
    }
    std::error_code close() override {
      fs_.next();
      return inner_->close();
    }

   private:
    throwing_file_system& fs_;
    std::unique_ptr<platform::file> inner_;
  };

  void next() {
    if (++count_ == throw_at_) throw std::bad_alloc();
  }

  platform::file_system& inner_;
  long throw_at_;
  long count_ = 0;
};

}  // namespace vk::fault
