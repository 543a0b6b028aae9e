#include "common/overlay_file_system.hpp"

#include <utility>

#include "platform/errors.hpp"

namespace vk::memory {
namespace {

using platform::open_mode;
using platform::refusal;

std::error_code error_of(std::errc e) {
  return std::make_error_code(e);
}

bool write_protected(const platform::file_status& st) {
  return (st.mode & 0200) == 0;
}

}  // namespace

// A file of the directory opened for update: read from the directory until the first change,
// which brings it into memory and goes there, as everything after it.
class overlay_file_system::update_file final : public platform::file {
 public:
  update_file(overlay_file_system& owner, std::string name, std::unique_ptr<platform::file> read)
      : owner_(owner), name_(std::move(name)), file_(std::move(read)) {}

  platform::read_result read(std::span<unsigned char> buffer) override {
    platform::read_result r = file_->read(buffer);
    position_ += r.got;
    return r;
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    if (const std::error_code e = in_memory()) return e;
    return file_->write(buffer);
  }
  std::error_code seek(std::uint64_t offset) override {
    const std::error_code e = file_->seek(offset);
    if (!e) position_ = offset;
    return e;
  }
  std::error_code flush() override { return file_->flush(); }
  std::error_code sync() override { return file_->sync(); }
  std::error_code close() override { return file_->close(); }
  std::error_code status(platform::file_status* result) override { return file_->status(result); }
  std::error_code take_owner_and_mode(const platform::file_status& like) override {
    if (const std::error_code e = in_memory()) return e;
    return file_->take_owner_and_mode(like);
  }

 private:
  std::error_code in_memory() {
    if (copied_) return {};
    if (const std::error_code e = owner_.copy_up(name_)) return e;
    std::unique_ptr<platform::file> f;
    if (const std::error_code e = owner_.changed_.open(name_, open_mode::update, &f)) return e;
    if (const std::error_code e = f->seek(position_)) return e;
    (void)file_->close();  // only read
    file_ = std::move(f);
    copied_ = true;
    return {};
  }

  overlay_file_system& owner_;
  std::string name_;
  std::unique_ptr<platform::file> file_;
  std::uint64_t position_ = 0;
  bool copied_ = false;
};

overlay_file_system::overlay_file_system(std::unique_ptr<platform::file_system> directory)
    : directory_(std::move(directory)) {}

overlay_file_system::place overlay_file_system::where(const std::string& name) const {
  if (changed_.contains(name)) return place::memory;
  if (hidden_.count(name)) return place::nowhere;
  platform::file_status st;
  const std::error_code e = directory_->status(name, &st);
  return e == std::errc::no_such_file_or_directory ? place::nowhere : place::directory;
}

std::error_code overlay_file_system::copy_up(const std::string& name) {
  platform::file_status st;
  if (const std::error_code e = directory_->status(name, &st)) return e;
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = directory_->open(name, open_mode::read, &f)) return e;
  std::string content;
  std::vector<unsigned char> chunk(platform::large_transfer);
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) return got.error;
    content.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    if (got.got < chunk.size()) break;
  }
  (void)f->close();  // only read
  changed_.put(name, std::move(content), st);
  hidden_.insert(name);
  return {};
}

std::error_code overlay_file_system::refusal_to_change(const std::string& name) {
  platform::file_status st;
  if (const std::error_code e = status(name, &st)) return e;
  switch (st.kind) {
    case platform::file_kind::regular:
      return write_protected(st) ? make_error_code(refusal::write_protected) : std::error_code{};
    case platform::file_kind::link:
      return refusal::symbolic_link;
    case platform::file_kind::directory:
      return error_of(std::errc::is_a_directory);
    case platform::file_kind::other:
      break;
  }
  return refusal::not_a_regular_file;
}

std::error_code overlay_file_system::open(const std::string& name, open_mode mode,
                                          std::unique_ptr<platform::file>* result) {
  result->reset();
  const place at = where(name);
  switch (mode) {
    case open_mode::read:
      if (at == place::nowhere) return error_of(std::errc::no_such_file_or_directory);
      return at == place::memory ? changed_.open(name, mode, result)
                                 : directory_->open(name, mode, result);
    case open_mode::update:
      if (at == place::nowhere) return error_of(std::errc::no_such_file_or_directory);
      if (const std::error_code e = refusal_to_change(name)) return e;
      if (at == place::directory) {
        std::unique_ptr<platform::file> f;
        if (const std::error_code e = directory_->open(name, open_mode::read, &f)) return e;
        *result = std::make_unique<update_file>(*this, name, std::move(f));
        return {};
      }
      return changed_.open(name, mode, result);
    case open_mode::write:
      // Always a new file, as in the directory: whatever had the name goes first, unless it is
      // write-protected or a directory.
      if (at != place::nowhere) {
        const std::error_code e = refusal_to_change(name);
        if (e == refusal::write_protected || e == std::errc::is_a_directory) return e;
        if (at == place::directory) hidden_.insert(name);
      }
      return changed_.open(name, mode, result);
  }
  return error_of(std::errc::invalid_argument);
}

std::error_code overlay_file_system::remove(const std::string& name) {
  const place at = where(name);
  if (at == place::nowhere) return error_of(std::errc::no_such_file_or_directory);
  platform::file_status st;
  if (const std::error_code e = status(name, &st)) return e;
  if (write_protected(st)) return refusal::write_protected;
  if (at == place::memory) return changed_.remove(name);
  hidden_.insert(name);
  return {};
}

std::error_code overlay_file_system::rename_noreplace(const std::string& from,
                                                      const std::string& to) {
  const place at = where(from);
  if (at == place::nowhere) return error_of(std::errc::no_such_file_or_directory);
  if (where(to) != place::nowhere) return error_of(std::errc::file_exists);
  if (at == place::directory)
    if (const std::error_code e = copy_up(from)) return e;
  return changed_.rename_noreplace(from, to);
}

std::error_code overlay_file_system::rename_replace(const std::string& from,
                                                    const std::string& to) {
  const place at = where(from);
  if (at == place::nowhere) return error_of(std::errc::no_such_file_or_directory);
  const place target = where(to);
  if (target != place::nowhere)
    if (const std::error_code e = refusal_to_change(to)) return e;
  if (at == place::directory)
    if (const std::error_code e = copy_up(from)) return e;
  if (target == place::directory) hidden_.insert(to);
  return changed_.rename_replace(from, to);
}

std::error_code overlay_file_system::status(const std::string& name,
                                            platform::file_status* result) {
  switch (where(name)) {
    case place::nowhere:
      return error_of(std::errc::no_such_file_or_directory);
    case place::memory:
      return changed_.status(name, result);
    case place::directory:
      break;
  }
  return directory_->status(name, result);
}

std::error_code overlay_file_system::list(std::vector<std::string>* result) {
  if (const std::error_code e = directory_->list(result)) return e;
  std::erase_if(*result, [&](const std::string& name) { return hidden_.count(name) > 0; });
  // A file in memory hides the directory's of its name, if there was one.
  for (const std::string& name : changed_.names()) result->push_back(name);
  return {};
}

}  // namespace vk::memory
