// Moving whole record images between a file and memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>

#include "platform/file_system.hpp"
#include "records.hpp"

namespace vk {

enum class record_read { whole, end, error };

// Reads the whole records of a file from its start, one large transfer after another, each
// from an offset on a page into memory on a cache line, where the system reads fastest. The
// part of a record that ends a transfer is put in front of the next one, which completes it.
// The records are handed over as the bytes they lie in; a record cut short at the end of the
// file is no record.
class record_reader {
 public:
  // Records of at most this many bytes: all of the game's.
  static constexpr std::size_t largest_record = 1024;
  static_assert(record <= largest_record && mess_rec <= largest_record);

  record_reader(platform::file& f, std::size_t size) : f_(f), size_(size) {}

  // Stores in *records the next whole records, one after another; none, with end, once the
  // file has ended. They stay valid, and may be changed, until the next call.
  record_read next(std::span<unsigned char>* records) {
    unsigned char* const transfer = storage_->bytes.data() + largest_record;
    for (;;) {
      // The part left over goes where the next transfer continues it.
      std::memmove(transfer - left_, transfer + last_ - left_, left_);
      const platform::read_result got = f_.read({transfer, platform::large_transfer});
      if (got.error) return error_ = got.error, record_read::error;
      if (got.got == 0) return records_ = *records = {}, record_read::end;
      const std::size_t held = left_ + got.got;
      const std::size_t whole = held - held % size_;
      records_ = {transfer - left_, whole};
      *records = records_;
      first_ = read_to_ - left_;
      read_to_ += got.got;
      last_ = got.got;
      left_ = held - whole;
      if (whole > 0) return record_read::whole;
    }
  }

  // Why the last next() gave error.
  const std::error_code& error() const { return error_; }

  // Writes the records handed over last back over themselves, as they are now, in one
  // write; reading goes on after them. Only whole records are written: the bytes of a
  // record that the next transfer completes, or that the file cuts short, stay as they are.
  std::error_code rewrite() {
    if (auto e = f_.seek(first_)) return e;
    if (auto e = f_.write(records_)) return e;
    return left_ > 0 ? f_.seek(read_to_) : std::error_code{};
  }

 private:
  struct alignas(platform::transfer_alignment) storage {
    std::array<unsigned char, largest_record + platform::large_transfer> bytes;
  };

  platform::file& f_;
  std::size_t size_;
  std::unique_ptr<storage> storage_ = std::make_unique_for_overwrite<storage>();
  std::size_t last_ = 0;              // bytes of the last transfer
  std::size_t left_ = 0;              // bytes at its end that begin a record
  std::uint64_t read_to_ = 0;         // the file offset where the next transfer starts
  std::uint64_t first_ = 0;           // the file offset of the records handed over last
  std::span<unsigned char> records_;  // and where they lie
  std::error_code error_;             // of the last read that failed
};

}  // namespace vk
