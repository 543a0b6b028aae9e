#include "platform/windowed_file.hpp"

#include <algorithm>
#include <cstring>

namespace vk::platform {

read_result windowed_file::read(std::span<unsigned char> out) {
  read_result result;
  while (result.got < out.size()) {
    if (position_ >= start_ && position_ < start_ + length_) {
      const std::size_t at = std::size_t(position_ - start_);
      const std::size_t n = std::min(out.size() - result.got, length_ - at);
      std::memcpy(out.data() + result.got, buffer_.data() + at, n);
      result.got += n;
      position_ += n;
      continue;
    }
    if ((result.error = flush())) return result;
    start_ = position_;
    length_ = 0;
    std::size_t n = 0;
    if (out.size() - result.got >= buffer_.size()) {
      // A large read goes straight to the caller: copying it through the window first
      // would cost as much again.
      if ((result.error = read_at(out.data() + result.got, out.size() - result.got, position_, &n)))
        return result;
      if (n == 0) break;
      result.got += n;
      position_ += n;
      start_ = position_;
      continue;
    }
    if ((result.error = read_at(buffer_.data(), buffer_.size(), position_, &n))) return result;
    if (n == 0) break;
    length_ = n;
  }
  return result;
}

std::error_code windowed_file::write(std::span<const unsigned char> in) {
  while (!in.empty()) {
    const bool inside =
        position_ >= start_ && position_ <= start_ + length_ && position_ < start_ + buffer_.size();
    if (!inside) {
      if (auto e = flush()) return e;
      start_ = position_;
      length_ = 0;
      if (in.size() >= buffer_.size()) {
        if (auto e = write_at(in.data(), in.size(), position_)) return e;
        position_ += in.size();
        return {};
      }
    }
    // What fits goes into the window, the rest into the next one, which starts where this
    // one ends: a file written from its start reaches the system in whole windows, at
    // offsets on page boundaries, where writing and syncing cost the least.
    const std::size_t at = std::size_t(position_ - start_);
    const std::size_t n = std::min(in.size(), buffer_.size() - at);
    std::memcpy(buffer_.data() + at, in.data(), n);
    length_ = std::max(length_, at + n);
    // Clean bytes between two dirty ones equal the file's: writing them back is harmless.
    dirty_begin_ = dirty_begin_ == dirty_end_ ? at : std::min(dirty_begin_, at);
    dirty_end_ = std::max(dirty_end_, at + n);
    position_ += n;
    in = in.subspan(n);
  }
  return {};
}

std::error_code windowed_file::seek(std::uint64_t offset) {
  position_ = offset;
  return {};
}

std::error_code windowed_file::flush() {
  if (dirty_begin_ == dirty_end_) return {};
  // Bytes that did not reach the system stay to be written: a later flush, sync or close
  // tries again and reports the failure again, never them as written.
  if (auto e =
          write_at(buffer_.data() + dirty_begin_, dirty_end_ - dirty_begin_, start_ + dirty_begin_))
    return e;
  dirty_begin_ = dirty_end_ = 0;
  return {};
}

}  // namespace vk::platform
