// Moving one whole record image between a file and memory.
#pragma once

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

}  // namespace vk
