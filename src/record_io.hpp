// Moving whole record images between a file and memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>

#include "platform/file_system.hpp"
#include "records.hpp"

namespace vk {

enum class record_read { whole, end, error };

// Reads the next record. A record cut short at the end of the file is no record: the game
// may have been cut off while appending, and its bytes are never used.
template <std::size_t Size>
record_read read_whole_record(platform::file& f, record_image<Size>& r) {
  const platform::read_result got = f.read(r.bytes);
  if (got.error) return record_read::error;
  return got.got == Size ? record_read::whole : record_read::end;
}

template <std::size_t Size>
std::error_code write_record(platform::file& f, const record_image<Size>& r) {
  return f.write(r.bytes);
}

// Enough records of `size` bytes for one large transfer: read together, they come from the
// operating system straight into their images.
constexpr std::size_t records_per_batch(std::size_t size) {
  return (platform::large_transfer + size - 1) / size;
}

// As many, or a few more, so that batch after batch starts on a page: for records written
// back over themselves a batch at a time.
constexpr std::size_t records_per_page_batch(std::size_t size) {
  std::size_t n = records_per_batch(size);
  while (n * size % platform::page_size != 0) ++n;
  return n;
}

// A batch of records read together, where the operating system copies fastest.
template <typename Record, std::size_t Count = records_per_batch(Record::size)>
struct alignas(platform::transfer_alignment) record_batch {
  std::array<Record, Count> records;
};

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
  // file has ended. They stay valid until the next call.
  record_read next(std::span<unsigned char>* records) {
    unsigned char* const transfer = storage_->bytes.data() + largest_record;
    for (;;) {
      // The part left over goes where the next transfer continues it.
      std::memmove(transfer - left_, transfer + last_ - left_, left_);
      const platform::read_result got = f_.read({transfer, platform::large_transfer});
      if (got.error) return record_read::error;
      if (got.got == 0) return *records = {}, record_read::end;
      const std::size_t held = left_ + got.got;
      const std::size_t whole = held - held % size_;
      *records = {transfer - left_, whole};
      last_ = got.got;
      left_ = held - whole;
      if (whole > 0) return record_read::whole;
    }
  }

 private:
  struct alignas(platform::transfer_alignment) storage {
    std::array<unsigned char, largest_record + platform::large_transfer> bytes;
  };

  platform::file& f_;
  std::size_t size_;
  std::unique_ptr<storage> storage_ = std::make_unique_for_overwrite<storage>();
  std::size_t last_ = 0;  // bytes of the last transfer
  std::size_t left_ = 0;  // bytes at its end that begin a record
};

// Reads the next whole records into `batch`, records of `size` bytes one after another, and
// stores in *count how many it holds: as many as fit, fewer only at the end of the file, and
// none once the file has ended. A record cut short at the end of the file is no record.
inline record_read read_whole_records(platform::file& f, std::span<unsigned char> batch,
                                      std::size_t size, std::size_t* count) {
  const platform::read_result got = f.read(batch);
  *count = got.got / size;
  if (got.error) return record_read::error;
  return *count > 0 ? record_read::whole : record_read::end;
}

// The record images of `batch` as the bytes they lie in, one after another.
template <typename Record, std::size_t Extent>
std::span<unsigned char> bytes_of(std::span<Record, Extent> batch) {
  static_assert(sizeof(Record) == Record::size, "a record image is its bytes, nothing more");
  return {reinterpret_cast<unsigned char*>(batch.data()), batch.size() * Record::size};
}

template <typename Record, std::size_t Extent>
record_read read_whole_records(platform::file& f, std::span<Record, Extent> batch,
                               std::size_t* count) {
  return read_whole_records(f, bytes_of(batch), Record::size, count);
}

}  // namespace vk
