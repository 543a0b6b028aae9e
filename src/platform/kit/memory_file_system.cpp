#include "platform/kit/memory_file_system.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace vk::memory {
namespace {

using platform::open_mode;

const char* to_string(open_mode mode) {
  switch (mode) {
    case open_mode::read:
      return "rb";
    case open_mode::update:
      return "r+b";
    case open_mode::write:
      return "wb";
  }
  return "?";
}

}  // namespace

const char* to_string(operation_kind kind) {
  switch (kind) {
    case operation_kind::open:
      return "open";
    case operation_kind::read:
      return "read";
    case operation_kind::write:
      return "write";
    case operation_kind::seek:
      return "seek";
    case operation_kind::flush:
      return "flush";
    case operation_kind::sync:
      return "sync";
    case operation_kind::close:
      return "close";
    case operation_kind::remove:
      return "remove";
    case operation_kind::rename:
      return "rename";
    case operation_kind::sync_directory:
      return "sync_directory";
    case operation_kind::status:
      return "status";
    case operation_kind::owner:
      return "owner";
    case operation_kind::lock:
      return "lock";
    case operation_kind::list:
      return "list";
  }
  return "?";
}

std::string to_string(const operation& op) {
  std::string s = "operation " + std::to_string(op.index) + ": " + to_string(op.kind);
  if (op.kind == operation_kind::open) s += std::string(" ") + to_string(op.mode);
  if (!op.name.empty()) s += " " + op.name;
  if (!op.target.empty()) s += " to " + op.target;
  return s;
}

class memory_file_system::memory_file final : public platform::file {
 public:
  memory_file(memory_file_system& owner, std::string name, std::shared_ptr<node> n, bool writable)
      : owner_(owner), name_(std::move(name)), node_(std::move(n)), writable_(writable) {}

  platform::read_result read(std::span<unsigned char> buffer) override {
    if (std::error_code e = owner_.begin(operation_kind::read, name_)) return {0, e};
    if (closed_) return {0, owner_.finish(std::make_error_code(std::errc::bad_file_descriptor))};
    const std::string& content = node_->content;
    platform::read_result r;
    if (position_ < content.size()) {
      r.got = std::min<std::size_t>(buffer.size(), content.size() - std::size_t(position_));
      std::copy_n(content.begin() + std::ptrdiff_t(position_), r.got, buffer.begin());
      position_ += r.got;
    }
    owner_.done();
    return r;
  }

  std::error_code write(std::span<const unsigned char> buffer) override {
    if (std::error_code e = owner_.begin(operation_kind::write, name_)) {
      // A full disk takes what fits: half of the bytes went in before it filled up.
      if (e == std::errc::no_space_on_device && !closed_ && writable_)
        put(buffer.first(buffer.size() / 2)), ++node_->version;
      return e;
    }
    if (closed_ || !writable_)
      return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    put(buffer);
    ++node_->version;
    owner_.done();
    return {};
  }

  std::error_code seek(std::uint64_t offset) override {
    if (std::error_code e = owner_.begin(operation_kind::seek, name_)) return e;
    if (closed_) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    position_ = offset;
    owner_.done();
    return {};
  }

  std::error_code flush() override {
    if (std::error_code e = owner_.begin(operation_kind::flush, name_)) return e;
    if (closed_) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    owner_.done();
    return {};
  }

  std::error_code sync() override {
    if (std::error_code e = owner_.begin(operation_kind::sync, name_)) return e;
    if (closed_) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    if (owner_.keeps_device_) node_->synced = node_->content;
    owner_.done();
    return {};
  }

  std::error_code status(platform::file_status* result) override {
    if (std::error_code e = owner_.begin(operation_kind::status, name_)) return e;
    if (closed_) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    *result = status_of(*node_);
    owner_.done();
    return {};
  }

  std::error_code take_owner_and_mode(const platform::file_status& like) override {
    if (std::error_code e = owner_.begin(operation_kind::owner, name_)) return e;
    if (closed_) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    node_->owner = like.owner;
    node_->group = like.group;
    node_->mode = like.mode;
    ++node_->version;
    owner_.done();
    return {};
  }

  std::error_code close() override {
    const bool was_closed = std::exchange(closed_, true);
    // A failed close closes all the same.
    if (std::error_code e = owner_.begin(operation_kind::close, name_)) return e;
    if (was_closed) return owner_.finish(std::make_error_code(std::errc::bad_file_descriptor));
    owner_.done();
    return {};
  }

 private:
  void put(std::span<const unsigned char> bytes) {
    std::string& content = node_->content;
    const std::size_t end = std::size_t(position_) + bytes.size();
    if (content.size() < end) content.resize(end, '\0');
    std::copy(bytes.begin(), bytes.end(), content.begin() + std::ptrdiff_t(position_));
    position_ = end;
  }

  memory_file_system& owner_;
  std::string name_;
  std::shared_ptr<node> node_;
  bool writable_;
  bool closed_ = false;
  std::uint64_t position_ = 0;
};

memory_file_system::memory_file_system(const directory_state& files) {
  for (const auto& [name, content] : files) entries_[name] = new_node(content);
  synced_entries_ = entries_;
}

std::shared_ptr<memory_file_system::node> memory_file_system::new_node(std::string content) {
  auto n = std::make_shared<node>();
  if (keeps_device_) n->synced = content;
  n->content = std::move(content);
  n->inode = ++inodes_;
  return n;
}

platform::file_status memory_file_system::status_of(const node& n) {
  platform::file_status s;
  s.kind = platform::file_kind::regular;
  s.device = 1;
  s.inode = n.inode;
  s.size = n.content.size();
  s.modified = s.changed = n.version;
  s.owner = n.owner;
  s.group = n.group;
  s.mode = n.mode;
  return s;
}

void memory_file_system::put(const std::string& name, std::string content,
                             const platform::file_status& like) {
  const std::shared_ptr<node> n = new_node(std::move(content));
  n->owner = like.owner;
  n->group = like.group;
  n->mode = like.mode;
  entries_[name] = n;
  synced_entries_[name] = n;
}

void memory_file_system::append_meanwhile(const std::string& name, const std::string& content) {
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    entries_[name] = new_node(content);
    changed_directory();
    return;
  }
  found->second->content += content;
  ++found->second->version;
}

memory_file_system::~memory_file_system() = default;

std::error_code memory_file_system::begin(operation_kind kind, const std::string& name,
                                          open_mode mode, const std::string& target) {
  if (dead_) return std::make_error_code(std::errc::io_error);
  ++count_;
  const operation op{count_, kind, name, mode, target};
  log_.push_back(op);
  if (count_ != fail_at_) return {};
  fault_ = op;
  switch (kind) {
    case operation_kind::open:
      return std::make_error_code(mode == open_mode::write && !entries_.count(name)
                                      ? std::errc::no_space_on_device
                                      : std::errc::permission_denied);
    case operation_kind::read:
      return std::make_error_code(std::errc::io_error);
    case operation_kind::seek:
      return std::make_error_code(std::errc::invalid_argument);
    case operation_kind::write:
    case operation_kind::flush:
    case operation_kind::sync:
    case operation_kind::close:
      return std::make_error_code(std::errc::no_space_on_device);
    case operation_kind::remove:
    case operation_kind::rename:
    case operation_kind::owner:
      return std::make_error_code(std::errc::permission_denied);
    case operation_kind::sync_directory:
    case operation_kind::status:
    case operation_kind::list:
      return std::make_error_code(std::errc::io_error);
    case operation_kind::lock:
      return std::make_error_code(std::errc::resource_unavailable_try_again);
  }
  return {};
}

void memory_file_system::done() {
  if (count_ == append_at_) append_meanwhile(append_name_, append_content_);
  if (count_ != crash_at_) return;
  dead_ = true;
  fault_ = log_.back();
}

directory_state memory_file_system::visible() const {
  directory_state state;
  for (const auto& [name, n] : entries_) state[name] = n->content;
  return state;
}

std::vector<std::string> memory_file_system::names() const {
  std::vector<std::string> result;
  for (const auto& [name, n] : entries_) result.push_back(name);
  return result;
}

std::vector<directory_state> memory_file_system::after_power_cut() const {
  if (!keeps_device_) return {visible()};
  std::set<directory_state> states;
  for (std::size_t changes = 0; changes <= pending_.size(); ++changes) {
    const entries& dir = changes == 0 ? synced_entries_ : pending_[changes - 1];
    // Each file written since its last sync may have reached the device or not, whatever
    // became of the others (past eight such files, the last ones share one choice).
    std::vector<std::string> unsynced;
    for (const auto& [name, n] : dir)
      if (n->content != n->synced) unsynced.push_back(name);
    const std::size_t choices = std::size_t{1} << std::min<std::size_t>(unsynced.size(), 8);
    for (std::size_t kept = 0; kept < choices; ++kept) {
      directory_state state;
      for (const auto& [name, n] : dir) state[name] = n->synced;
      for (std::size_t i = 0; i < unsynced.size(); ++i)
        if (kept >> std::min<std::size_t>(i, 7) & 1)
          state[unsynced[i]] = dir.at(unsynced[i])->content;
      states.insert(std::move(state));
    }
  }
  return {states.begin(), states.end()};
}

std::error_code memory_file_system::open(const std::string& name, open_mode mode,
                                         std::unique_ptr<platform::file>* result) {
  result->reset();
  if (std::error_code e = begin(operation_kind::open, name, mode)) return e;
  auto found = entries_.find(name);
  if (mode == open_mode::write) {
    // Always a new file: whatever had the name is gone from the directory.
    if (found != entries_.end()) {
      entries_.erase(found);
      changed_directory();
    }
    found = entries_.emplace(name, new_node("")).first;
    changed_directory();
  } else if (found == entries_.end()) {
    return finish(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  *result = std::make_unique<memory_file>(*this, name, found->second, mode != open_mode::read);
  done();
  return {};
}

std::error_code memory_file_system::remove(const std::string& name) {
  if (std::error_code e = begin(operation_kind::remove, name)) return e;
  if (!entries_.erase(name))
    return finish(std::make_error_code(std::errc::no_such_file_or_directory));
  changed_directory();
  return finish({});
}

std::error_code memory_file_system::rename_noreplace(const std::string& from,
                                                     const std::string& to) {
  if (std::error_code e = begin(operation_kind::rename, from, open_mode::read, to)) return e;
  const auto found = entries_.find(from);
  if (found == entries_.end())
    return finish(std::make_error_code(std::errc::no_such_file_or_directory));
  if (entries_.count(to)) return finish(std::make_error_code(std::errc::file_exists));
  entries_[to] = found->second;
  entries_.erase(from);
  changed_directory();
  return finish({});
}

std::error_code memory_file_system::rename_replace(const std::string& from, const std::string& to) {
  if (std::error_code e = begin(operation_kind::rename, from, open_mode::read, to)) return e;
  const auto found = entries_.find(from);
  if (found == entries_.end())
    return finish(std::make_error_code(std::errc::no_such_file_or_directory));
  const std::shared_ptr<node> moved = found->second;
  entries_.erase(found);
  entries_[to] = moved;
  changed_directory();
  return finish({});
}

std::error_code memory_file_system::status(const std::string& name, platform::file_status* result) {
  if (std::error_code e = begin(operation_kind::status, name)) return e;
  const auto found = entries_.find(name);
  if (found == entries_.end())
    return finish(std::make_error_code(std::errc::no_such_file_or_directory));
  *result = status_of(*found->second);
  return finish({});
}

std::error_code memory_file_system::lock(std::chrono::milliseconds) {
  if (std::error_code e = begin(operation_kind::lock, "")) return e;
  return finish({});
}

std::error_code memory_file_system::list(std::vector<std::string>* result) {
  result->clear();
  if (std::error_code e = begin(operation_kind::list, "")) return e;
  for (const auto& [name, n] : entries_) result->push_back(name);
  return finish({});
}

std::error_code memory_file_system::sync_directory() {
  if (std::error_code e = begin(operation_kind::sync_directory, "")) return e;
  synced_entries_ = entries_;
  pending_.clear();
  done();
  return {};
}

}  // namespace vk::memory
