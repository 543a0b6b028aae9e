// The buffering every file of the operating system shares: reads and writes of records go
// through one window of the file in memory, so that each costs no system call. The system's
// own file supplies only reads and writes at an offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include "platform/file_system.hpp"

namespace vk::platform {

// The window holds bytes read ahead and bytes written there, of which the dirty range still
// has to reach the operating system. A record rewritten in place while reading on (the
// challenge withdrawal) stays in the window.
class windowed_file : public file {
 public:
  read_result read(std::span<unsigned char> out) override;
  std::error_code write(std::span<const unsigned char> in) override;
  std::error_code seek(std::uint64_t offset) override;
  std::error_code flush() override;

 protected:
  windowed_file() = default;

  // Reads up to `n` bytes at offset `at` into `to` and stores in *got how many: 0 only at the
  // end of the file.
  virtual std::error_code read_at(unsigned char* to, std::size_t n, std::uint64_t at,
                                  std::size_t* got) = 0;
  // Writes all `n` bytes of `from` at offset `at`, or reports why not.
  virtual std::error_code write_at(const unsigned char* from, std::size_t n, std::uint64_t at) = 0;

 private:
  static constexpr std::size_t buffer_size = large_transfer;

  struct alignas(transfer_alignment) window_storage {
    std::array<unsigned char, buffer_size> bytes;
  };

  std::unique_ptr<window_storage> storage_ = std::make_unique_for_overwrite<window_storage>();
  std::span<unsigned char> buffer_{storage_->bytes};
  std::uint64_t position_ = 0;                   // where the next read or write takes place
  std::uint64_t start_ = 0;                      // file offset of buffer_[0]
  std::size_t length_ = 0;                       // bytes of the window in buffer_
  std::size_t dirty_begin_ = 0, dirty_end_ = 0;  // the part not yet written out
};

}  // namespace vk::platform
