#include "commands/overlay_file_system.hpp"

#include <algorithm>
#include <utility>

#include "platform/errors.hpp"

namespace vk::memory {
namespace {

using platform::open_mode;
using platform::refusal;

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

// A file made through the view whose bytes go to a sink: the view keeps its size, owner and
// mode.
struct overlay_file_system::sunk {
  std::unique_ptr<sink> to;
  platform::file_status st;
};

class overlay_file_system::sink_file final : public platform::file {
 public:
  sink_file(std::shared_ptr<sunk> made, bool writable)
      : file_(std::move(made)), writable_(writable) {}

  platform::read_result read(std::span<unsigned char>) override {
    return {0, std::make_error_code(std::errc::operation_not_supported)};  // no bytes were kept
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    if (!writable_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (const std::error_code e = file_->to->write(position_, buffer)) return e;
    position_ += buffer.size();
    file_->st.size = std::max(file_->st.size, position_);
    ++file_->st.modified;
    ++file_->st.changed;
    return {};
  }
  std::error_code seek(std::uint64_t offset) override {
    position_ = offset;
    return {};
  }
  std::error_code flush() override { return {}; }
  std::error_code sync() override { return {}; }
  std::error_code close() override { return {}; }
  std::error_code status(platform::file_status* result) override {
    *result = file_->st;
    return {};
  }
  std::error_code take_owner_and_mode(const platform::file_status& like) override {
    file_->st.owner = like.owner;
    file_->st.group = like.group;
    file_->st.mode = like.mode;
    ++file_->st.changed;
    return {};
  }

 private:
  std::shared_ptr<sunk> file_;
  bool writable_;
  std::uint64_t position_ = 0;
};

overlay_file_system::overlay_file_system(std::unique_ptr<platform::file_system> directory,
                                         sink_maker sinks, directory_refusals refused)
    : directory_(std::move(directory)), sinks_(std::move(sinks)), refused_(refused) {}

overlay_file_system::~overlay_file_system() = default;

overlay_file_system::place overlay_file_system::where(const std::string& name) const {
  if (changed_.contains(name)) return place::memory;
  if (sunk_.count(name)) return place::sink;
  if (moved_.count(name)) return place::directory;
  if (hidden_.count(name)) return place::nowhere;
  platform::file_status st;
  const std::error_code e = directory_->status(name, &st);
  return e == std::errc::no_such_file_or_directory ? place::nowhere : place::directory;
}

std::string overlay_file_system::source(const std::string& name) const {
  const auto found = moved_.find(name);
  return found == moved_.end() ? name : found->second;
}

sink* overlay_file_system::sink_of(const std::string& name) const {
  const auto found = sunk_.find(name);
  return found == sunk_.end() || changed_.contains(name) ? nullptr : found->second->to.get();
}

std::error_code overlay_file_system::copy_up(const std::string& name) {
  const std::string from = source(name);
  platform::file_status st;
  if (const std::error_code e = directory_->status(from, &st)) return e;
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = directory_->open(from, open_mode::read, &f)) return e;
  platform::file_status opened;  // of what a link leads to
  std::string content;
  if (!f->status(&opened)) content.reserve(std::size_t(opened.size));
  std::vector<unsigned char> chunk(platform::large_transfer);
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) return got.error;
    content.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    if (got.got < chunk.size()) break;
  }
  (void)f->close();  // only read
  changed_.put(name, std::move(content), st);
  moved_.erase(name);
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
      return std::make_error_code(std::errc::is_a_directory);
    case platform::file_kind::other:
      break;
  }
  return refusal::not_a_regular_file;
}

void overlay_file_system::forget(const std::string& name) {
  if (changed_.contains(name)) (void)changed_.remove(name);
  sunk_.erase(name);
  moved_.erase(name);
  hidden_.insert(name);
}

std::error_code overlay_file_system::move(const std::string& from, const std::string& to) {
  switch (where(from)) {
    case place::nowhere:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case place::memory:
      sunk_.erase(to);
      moved_.erase(to);
      if (const std::error_code e = changed_.rename_replace(from, to)) return e;
      break;
    case place::sink: {
      const std::shared_ptr<sunk> file = sunk_.at(from);
      forget(to);
      sunk_.erase(from);
      sunk_[to] = file;
      break;
    }
    case place::directory: {
      const std::string old = source(from);
      forget(to);
      moved_.erase(from);
      moved_[to] = old;
      break;
    }
  }
  hidden_.insert(from);
  hidden_.insert(to);
  return {};
}

std::error_code overlay_file_system::open(const std::string& name, open_mode mode,
                                          std::unique_ptr<platform::file>* result) {
  result->reset();
  const place at = where(name);
  switch (mode) {
    case open_mode::read:
      switch (at) {
        case place::nowhere:
          return std::make_error_code(std::errc::no_such_file_or_directory);
        case place::memory:
          return changed_.open(name, mode, result);
        case place::sink:
          *result = std::make_unique<sink_file>(sunk_.at(name), false);
          return {};
        case place::directory:
          break;
      }
      return directory_->open(source(name), mode, result);
    case open_mode::update:
      if (at == place::nowhere) return std::make_error_code(std::errc::no_such_file_or_directory);
      // A read-only file system refuses a plain file before its mode is looked at.
      if (const std::error_code e = refusal_to_change(name)) {
        if (e != refusal::write_protected || !refused_.writes) return e;
      }
      if (refused_.writes) return refused_.writes;
      if (at == place::sink) return std::make_error_code(std::errc::operation_not_supported);
      if (at == place::directory) {
        std::unique_ptr<platform::file> f;
        if (const std::error_code e = directory_->open(source(name), open_mode::read, &f)) return e;
        *result = std::make_unique<update_file>(*this, name, std::move(f));
        return {};
      }
      return changed_.open(name, mode, result);
    case open_mode::write: {
      // Always a new file, as in the directory: whatever had the name goes first, unless it is
      // write-protected or a directory.
      if (at != place::nowhere) {
        const std::error_code e = refusal_to_change(name);
        if (e == refusal::write_protected || e == std::errc::is_a_directory) return e;
      }
      if (refused_.entries) return refused_.entries;
      std::unique_ptr<sink> to = sinks_ ? sinks_(name) : nullptr;
      if (!to) {
        sunk_.erase(name);
        moved_.erase(name);
        if (at == place::directory) hidden_.insert(name);
        return changed_.open(name, mode, result);
      }
      forget(name);
      auto file = std::make_shared<sunk>();
      file->to = std::move(to);
      file->st.inode = ++sunk_made_;  // each its own
      file->st.mode = 0644;
      sunk_[name] = file;
      *result = std::make_unique<sink_file>(file, true);
      return {};
    }
  }
  return std::make_error_code(std::errc::invalid_argument);
}

std::error_code overlay_file_system::remove(const std::string& name) {
  const place at = where(name);
  if (at == place::nowhere) return std::make_error_code(std::errc::no_such_file_or_directory);
  platform::file_status st;
  if (const std::error_code e = status(name, &st)) return e;
  if (write_protected(st)) return refusal::write_protected;
  if (refused_.entries) return refused_.entries;
  if (at == place::memory) return changed_.remove(name);
  forget(name);
  return {};
}

std::error_code overlay_file_system::rename_noreplace(const std::string& from,
                                                      const std::string& to) {
  if (where(from) == place::nowhere)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  if (where(to) != place::nowhere) return std::make_error_code(std::errc::file_exists);
  if (refused_.entries) return refused_.entries;
  return move(from, to);
}

std::error_code overlay_file_system::rename_replace(const std::string& from,
                                                    const std::string& to) {
  if (where(from) == place::nowhere)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  if (where(to) != place::nowhere)
    if (const std::error_code e = refusal_to_change(to)) return e;
  if (refused_.entries) return refused_.entries;
  return move(from, to);
}

std::error_code overlay_file_system::status(const std::string& name,
                                            platform::file_status* result) {
  switch (where(name)) {
    case place::nowhere:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case place::memory:
      return changed_.status(name, result);
    case place::sink:
      *result = sunk_.at(name)->st;
      return {};
    case place::directory:
      break;
  }
  return directory_->status(source(name), result);
}

std::error_code overlay_file_system::list(std::vector<std::string>* result) {
  if (const std::error_code e = directory_->list(result)) return e;
  std::erase_if(*result, [&](const std::string& name) { return hidden_.count(name) > 0; });
  // A file in memory hides the directory's of its name, if there was one.
  for (const std::string& name : changed_.names()) result->push_back(name);
  for (const auto& [name, file] : sunk_) result->push_back(name);
  for (const auto& [name, old] : moved_) result->push_back(name);
  return {};
}

}  // namespace vk::memory
