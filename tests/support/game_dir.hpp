// Game directories for tests: a fresh scratch directory, files written and read as bytes,
// and the built programs run there as a sysop's schedule would run them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "records.hpp"

namespace vk::test {

using bytes = std::string;

// The names of the entries of the directory `path`, sorted.
std::vector<std::string> entries_of(const std::string& path);

// A fresh empty directory, removed with everything in it at the end of its scope.
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::string& path() const { return path_; }
  // The directory as the programs see it: the operating system's file system bound to it.
  platform::file_system& files() const { return *files_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const bytes& content) const;
  std::optional<bytes> read(const std::string& name) const;
  bool exists(const std::string& name) const { return read(name).has_value(); }
  // Takes every write permission bit away, as a sysop's read-only attribute would.
  void write_protect(const std::string& name) const;
  // Every file of the directory with its content.
  std::vector<std::pair<std::string, bytes>> snapshot() const;

 private:
  std::string path_;
  std::unique_ptr<platform::file_system> files_;
};

struct program_result {
  int status = -1;
  std::string output;
  std::string error;  // standard error, kept apart
};

// Runs a built program in `dir` with no arguments and no input.
program_result run_program(const std::string& program, const scratch_directory& dir);
inline program_result run_vkmaint(const scratch_directory& dir) {
  return run_program(VKMAINT_PATH, dir);
}
inline program_result run_vkbull(const scratch_directory& dir) {
  return run_program(VKBULL_PATH, dir);
}

template <std::size_t Size>
bytes image_bytes(const record_image<Size>& r) {
  return bytes(reinterpret_cast<const char*>(r.bytes.data()), Size);
}
template <typename Record>
bytes file_of(const std::vector<Record>& records) {
  bytes out;
  for (const Record& r : records) out += image_bytes(r);
  return out;
}
// The records of a file's whole-record prefix.
template <typename Record>
std::vector<Record> records_of(const bytes& content) {
  std::vector<Record> out;
  for (std::size_t at = 0; at + Record::size <= content.size(); at += Record::size) {
    Record r;
    std::copy_n(content.data() + at, Record::size, reinterpret_cast<char*>(r.bytes.data()));
    out.push_back(r);
  }
  return out;
}

// Fills a text field with `text` and its terminator, leaving the bytes behind it alone.
template <std::size_t Size>
void set_text(record_image<Size>& r, text_field f, const std::string& text,
              std::size_t element = 0) {
  const std::size_t at = f.offset + element * f.width;
  std::copy(text.begin(), text.end(), r.bytes.begin() + std::ptrdiff_t(at));
  if (text.size() < f.width) r.bytes[at + text.size()] = 0;
}

// A record whose every byte is set, so that a byte moved or lost shows.
template <typename Record>
Record patterned(unsigned seed) {
  Record r;
  for (std::size_t i = 0; i < Record::size; ++i)
    r.bytes[i] = static_cast<unsigned char>(seed * 31 + i * 7 + 1);
  return r;
}

}  // namespace vk::test
