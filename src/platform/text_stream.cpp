/*
 * Turns CR LF bytes on disk into text with bare LF line ends and back. Reading filters raw blocks
 * into a chunk that peek serves byte by byte; advance only moves the index, so it belongs after a
 * peek that found a byte. Number scanning rests on that pair, while writing translates the whole
 * text in memory and passes it on in one call.
 */
#include "platform/text_stream.hpp"

#include <algorithm>

namespace vk::platform {
namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char ctrl_z = 0x1A;

bool is_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool text_reader::fill() {
  // A block of nothing but CRs leaves the chunk empty, so reading goes on until a byte survives or
  // the content ends. Bytes ahead of a Ctrl-Z are still served after ended_ is set.
  while (!ended_ && at_ >= chunk_.size()) {
    unsigned char raw[4096];
    const read_result r = source_.read(raw);
    if (r.error) error_ = r.error;
    if (r.error || r.got == 0) {
      ended_ = true;
      break;
    }
    chunk_.clear();
    at_ = 0;
    for (std::size_t i = 0; i < r.got; ++i) {
      if (raw[i] == carriage_return) continue;
      if (raw[i] == ctrl_z) {
        ended_ = true;
        break;
      }
      chunk_.push_back(raw[i]);
    }
  }
  return at_ < chunk_.size();
}

int text_reader::peek() {
  return fill() ? chunk_[at_] : -1;
}

scan_result scan_int16(text_reader& in, std::int16_t* value) {
  while (is_space(in.peek())) in.advance();
  int c = in.peek();
  if (c < 0) return scan_result::end_of_content;
  const bool negative = c == '-';
  if (c == '+' || c == '-') {
    in.advance();
    c = in.peek();
  }
  if (!is_digit(c)) return scan_result::no_number;
  // Arithmetic modulo 2^16 gives the low 16 bits of the exact value, however long.
  std::uint16_t bits = 0;
  for (; is_digit(c); c = in.peek()) {
    bits = std::uint16_t(bits * 10u + unsigned(c - '0'));
    in.advance();
  }
  // A read error may have cut the number short: it is no number then.
  if (in.error()) return scan_result::end_of_content;
  // For "-70000" the digits leave 4464 (70000 - 65536), and negating gives -4464.
  if (negative) bits = std::uint16_t(0u - bits);
  *value = static_cast<std::int16_t>(bits);
  return scan_result::value;
}

std::error_code text_writer::write(std::string_view text) {
  translated_.clear();
  translated_.reserve(text.size() + std::size_t(std::count(text.begin(), text.end(), '\n')));
  // Line by line: each line's text goes over in one piece.
  for (std::size_t at = 0; at < text.size();) {
    // Without a further LF, find gives npos, which min turns into the text's end.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    translated_.append(text, at, end - at);
    if (end == text.size()) break;
    translated_ += "\r\n";
    at = end + 1;
  }
  return target_.write(
      {reinterpret_cast<const unsigned char*>(translated_.data()), translated_.size()});
}

}  // namespace vk::platform
