// Moving whole record images between a file and memory.
#pragma once

#include <array>
#include <cstddef>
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

// Room for a batch of records of at most `Most` bytes each, as bytes.
template <std::size_t Most>
struct alignas(platform::transfer_alignment) byte_batch {
  std::array<unsigned char, platform::large_transfer + Most> bytes;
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
