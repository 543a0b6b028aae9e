/*
 * Stands in for a directory that could not be opened: a file system whose operations all return
 * the error it was built with. Callers get an object either way and meet the error at their first
 * operation.
 */
#include "platform/file_system.hpp"

namespace vk::platform {
namespace {

class unavailable final : public file_system {
 public:
  explicit unavailable(std::error_code why) : why_(why) {}
  std::error_code open(const std::string&, open_mode, std::unique_ptr<file>* result) override {
    result->reset();
    return why_;
  }
  std::error_code remove(const std::string&) override { return why_; }
  std::error_code rename_noreplace(const std::string&, const std::string&) override { return why_; }
  std::error_code rename_replace(const std::string&, const std::string&) override { return why_; }
  std::error_code sync_directory() override { return why_; }
  std::error_code status(const std::string&, file_status*) override { return why_; }
  std::error_code lock(std::chrono::milliseconds) override { return why_; }
  std::error_code list(std::vector<std::string>* result) override {
    result->clear();
    return why_;
  }

 private:
  std::error_code why_;
};

}  // namespace

// `why` must hold an error: with an empty code, open would report success and leave a null file.
std::unique_ptr<file_system> unavailable_file_system(std::error_code why) {
  return std::make_unique<unavailable>(why);
}

std::unique_ptr<file_system> open_directory_or_unavailable(const std::string& path) {
  std::unique_ptr<file_system> fs;
  // On success open_directory has filled fs, so the result is not null on either path.
  if (const std::error_code e = open_directory(path, &fs)) return unavailable_file_system(e);
  return fs;
}

}  // namespace vk::platform
