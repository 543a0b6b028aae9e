#include "lib/record_delta.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vk::data {
namespace {

// What a file of changes begins with, then the record size, the base's size and the file's.
constexpr std::array<unsigned char, 8> magic{'V', 'K', 'D', 'E', 'L', 'T', 'A', '1'};

// What follows, each introduced by one byte.
enum op : unsigned char {
  end = 0,
  copy = 1,     // skip, count: skip that many base records, then copy count of them whole
  patch = 2,    // skip, n, then n times (gap, byte): skip, then one base record with n bytes set
  literal = 3,  // n, then n bytes of the file's own
};

// A base record counts as the same record when at most this share of its bytes changed.
constexpr std::size_t most_changed_share = 8;  // one byte in eight

// How many base records past the expected one are tried before the index is asked: the
// players a night drops are seldom many in a row.
constexpr std::size_t look_ahead = 16;

// How many base records of the same key the index tries.
constexpr std::size_t most_tries = 64;

void put_number(std::vector<unsigned char>& out, std::uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<unsigned char>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<unsigned char>(n));
}

struct reader {
  std::span<const unsigned char> in;
  std::size_t at = 0;
  bool failed = false;

  unsigned char byte() {
    if (at >= in.size()) {
      failed = true;
      return 0;
    }
    return in[at++];
  }
  std::uint64_t number() {
    std::uint64_t n = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      const unsigned char b = byte();
      if (failed) return 0;
      n |= std::uint64_t(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return n;
    }
    failed = true;
    return 0;
  }
};

// The records of one file.
struct records {
  std::span<const unsigned char> bytes;
  record_shape shape;
  std::size_t count() const { return bytes.size() / shape.size; }
  std::span<const unsigned char> at(std::size_t i) const {
    return bytes.subspan(i * shape.size, shape.size);
  }
};

// The key of a record without its days, for the index.
std::uint64_t key_of(std::span<const unsigned char> r, std::size_t days_at) {
  const std::uint64_t head = XXH3_64bits(r.data(), days_at);
  return XXH3_64bits_withSeed(r.data() + days_at + 2, r.size() - days_at - 2, head);
}

// Base records by their key: for each key the lowest index first, then the next.
class record_index {
 public:
  explicit record_index(const records& base) {
    std::size_t slots = 1;
    while (slots < base.count() * 2) slots *= 2;
    head_.assign(slots, none);
    next_.assign(base.count(), none);
    keys_.resize(base.count());
    for (std::size_t i = base.count(); i-- > 0;) {
      keys_[i] = key_of(base.at(i), base.shape.days_at);
      std::uint32_t& slot = head_[std::size_t(keys_[i] & (slots - 1))];
      next_[i] = slot;
      slot = std::uint32_t(i);
    }
  }
  // Base records from `from` on whose key is `key`, lowest first, at most most_tries.
  template <typename Try>
  std::optional<std::size_t> find(std::uint64_t key, std::size_t from, Try&& fits) const {
    std::size_t tries = 0;
    for (std::uint32_t i = head_[std::size_t(key & (head_.size() - 1))];
         i != none && tries < most_tries; i = next_[i], ++tries)
      if (i >= from && keys_[i] == key && fits(i)) return i;
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t none = UINT32_MAX;
  std::vector<std::uint32_t> head_, next_;
  std::vector<std::uint64_t> keys_;
};

// Whether `r` differs from `b` in at most `most` bytes; those bytes in *at.
bool differs_little(std::span<const unsigned char> r, std::span<const unsigned char> b,
                    std::size_t days_at, std::size_t most, std::vector<std::size_t>* at) {
  at->clear();
  if (std::memcmp(r.data(), b.data(), r.size()) == 0) return true;
  const std::size_t rest = days_at + 2;
  if (std::memcmp(r.data(), b.data(), days_at) == 0 &&
      std::memcmp(r.data() + rest, b.data() + rest, r.size() - rest) == 0) {
    for (std::size_t i = days_at; i < rest; ++i)
      if (r[i] != b[i]) at->push_back(i);
    return true;
  }
  // Eight bytes at a time where they are the same, then byte by byte.
  std::size_t i = 0;
  for (; i + 8 <= r.size(); i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, r.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x == y) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (r[k] != b[k]) {
        if (at->size() == most) return false;
        at->push_back(k);
      }
  }
  for (; i < r.size(); ++i)
    if (r[i] != b[i]) {
      if (at->size() == most) return false;
      at->push_back(i);
    }
  return true;
}

class encoder {
 public:
  encoder(records base, records now) : base_(base), now_(now) {
    out_.reserve(now.bytes.size() / 16 + 64);
    out_.assign(magic.begin(), magic.end());
    put_number(out_, base.shape.size);
    put_number(out_, base.bytes.size());
    put_number(out_, now.bytes.size());
  }

  std::optional<std::vector<unsigned char>> run(std::size_t most) {
    const std::size_t allowed = std::max<std::size_t>(1, base_.shape.size / most_changed_share);
    for (std::size_t i = 0; i < now_.count(); ++i) {
      if (out_.size() + literal_.size() > most) return std::nullopt;
      const auto r = now_.at(i);
      std::size_t match = 0;
      const auto fits = [&](std::size_t j) {
        match = j;
        return differs_little(r, base_.at(j), base_.shape.days_at, allowed, &changed_);
      };
      bool found = false;
      for (std::size_t j = next_; j < base_.count() && j < next_ + look_ahead && !found; ++j)
        found = fits(j);
      if (!found && next_ + look_ahead < base_.count()) {
        if (!index_) index_ = std::make_unique<record_index>(base_);
        found = index_->find(key_of(r, base_.shape.days_at), next_, fits).has_value();
      }
      if (!found) {
        own(r);
        continue;
      }
      if (changed_.empty() && copy_count_ > 0 && match == next_ && literal_.empty()) {
        ++copy_count_;
        ++next_;
        continue;
      }
      flush();
      if (changed_.empty()) {
        copy_skip_ = match - next_;
        copy_count_ = 1;
      } else {
        out_.push_back(patch);
        put_number(out_, match - next_);
        put_number(out_, changed_.size());
        std::size_t last = 0;
        for (const std::size_t at : changed_) {
          put_number(out_, at - last);
          out_.push_back(r[at]);
          last = at + 1;
        }
      }
      next_ = match + 1;
    }
    own(now_.bytes.subspan(now_.count() * now_.shape.size));
    flush();
    out_.push_back(end);
    if (out_.size() > most) return std::nullopt;
    return std::move(out_);
  }

 private:
  void own(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return;
    if (copy_count_ > 0) flush();
    literal_.insert(literal_.end(), bytes.begin(), bytes.end());
  }
  void flush() {
    if (copy_count_ > 0) {
      out_.push_back(copy);
      put_number(out_, copy_skip_);
      put_number(out_, copy_count_);
      copy_count_ = 0;
    }
    if (!literal_.empty()) {
      out_.push_back(literal);
      put_number(out_, literal_.size());
      out_.insert(out_.end(), literal_.begin(), literal_.end());
      literal_.clear();
    }
  }

  records base_, now_;
  std::vector<unsigned char> out_, literal_;
  std::vector<std::size_t> changed_;  // the bytes of the record at hand that differ
  std::size_t next_ = 0;              // the base record the next op starts from
  std::size_t copy_skip_ = 0, copy_count_ = 0;
  std::unique_ptr<record_index> index_;
};

}  // namespace

std::optional<std::vector<unsigned char>> encode_changes(std::span<const unsigned char> base,
                                                         std::span<const unsigned char> now,
                                                         record_shape shape, std::size_t most) {
  if (shape.size < shape.days_at + 2 || shape.size == 0 || base.size() / shape.size >= UINT32_MAX)
    return std::nullopt;
  return encoder(records{base, shape}, records{now, shape}).run(most);
}

std::optional<std::vector<unsigned char>> apply_changes(std::span<const unsigned char> base,
                                                        std::span<const unsigned char> changes,
                                                        std::string* why) {
  const auto wrong = [&](const char* reason) {
    *why = reason;
    return std::optional<std::vector<unsigned char>>();
  };
  if (changes.size() < magic.size() || !std::equal(magic.begin(), magic.end(), changes.begin()))
    return wrong("it is no file of changes");
  reader in{changes, magic.size()};
  const std::uint64_t size = in.number();
  const std::uint64_t base_size = in.number();
  const std::uint64_t made_size = in.number();
  if (in.failed || size == 0) return wrong("its heading is damaged");
  if (base_size != base.size()) return wrong("it was made against another copy of the file");
  // Each base record serves once at most, so the file is never larger than the base and
  // the bytes of its own together.
  if (made_size > base.size() + changes.size()) return wrong("its heading is damaged");
  const std::uint64_t base_count = base.size() / size;
  std::vector<unsigned char> made;
  made.reserve(std::size_t(made_size));
  std::uint64_t next = 0;
  for (;;) {
    const unsigned char what = in.byte();
    if (in.failed) return wrong("it is cut short");
    if (what == end) break;
    if (what == literal) {
      const std::uint64_t n = in.number();
      if (in.failed || n > changes.size() - in.at || n > made_size - made.size())
        return wrong("it is damaged");
      made.insert(made.end(), changes.begin() + long(in.at), changes.begin() + long(in.at + n));
      in.at += std::size_t(n);
      continue;
    }
    if (what != copy && what != patch) return wrong("it is damaged");
    const std::uint64_t skip = in.number();
    const std::uint64_t count = what == copy ? in.number() : 1;
    if (in.failed || skip > base_count - next || count > base_count - next - skip ||
        count * size > made_size - made.size())
      return wrong("it is damaged");
    next += skip;
    const auto from = base.begin() + long(next * size);
    made.insert(made.end(), from, from + long(count * size));
    next += count;
    if (what == copy) continue;
    const std::uint64_t n = in.number();
    const std::size_t record_start = made.size() - std::size_t(size);
    std::uint64_t at = 0;
    for (std::uint64_t k = 0; k < n && !in.failed; ++k) {
      at += in.number();
      const unsigned char b = in.byte();
      if (in.failed || at >= size) return wrong("it is damaged");
      made[record_start + std::size_t(at)] = b;
      ++at;
    }
    if (in.failed) return wrong("it is cut short");
  }
  if (in.at != changes.size()) return wrong("it has bytes after its end");
  if (made.size() != made_size) return wrong("it makes a file of another size");
  return made;
}

}  // namespace vk::data
