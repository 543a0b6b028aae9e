#include "platform/errors.hpp"

namespace vk::platform {
namespace {

class refusals final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vk"; }

  std::string message(int code) const override {
    switch (static_cast<refusal>(code)) {
      case refusal::write_protected:
        return "write-protected";
      case refusal::not_a_regular_file:
        return "not a regular file";
      case refusal::symbolic_link:
        return "a symbolic link";
      case refusal::several_in_other_case:
        return "several files of that name in other letter case";
    }
    return "refused";
  }

  std::error_condition default_error_condition(int code) const noexcept override {
    switch (static_cast<refusal>(code)) {
      case refusal::write_protected:
        return std::errc::permission_denied;
      case refusal::not_a_regular_file:
        return std::errc::not_supported;
      case refusal::symbolic_link:
        return std::errc::too_many_symbolic_link_levels;
      case refusal::several_in_other_case:
        break;
    }
    return {code, *this};
  }
};

}  // namespace

const std::error_category& refusal_category() {
  static const refusals category;
  return category;
}

std::error_code refusal_of_opened(const file_status& opened, open_mode mode) {
  switch (opened.kind) {
    case file_kind::directory:
      return std::make_error_code(std::errc::is_a_directory);
    case file_kind::link:
      if (mode == open_mode::read) return {};
      return refusal::symbolic_link;
    case file_kind::other:
      return refusal::not_a_regular_file;
    case file_kind::regular:
      break;
  }
  if (mode == open_mode::update && write_protected(opened)) return refusal::write_protected;
  return {};
}

std::error_code refusal_to_replace(const file_status& entry) {
  switch (entry.kind) {
    case file_kind::link:
      return refusal::symbolic_link;
    case file_kind::directory:
      return std::make_error_code(std::errc::is_a_directory);
    case file_kind::other:
      return refusal::not_a_regular_file;
    case file_kind::regular:
      break;
  }
  if (write_protected(entry)) return refusal::write_protected;
  return {};
}

std::error_code refusal_to_clear(const file_status& entry) {
  if (entry.kind == file_kind::directory) return std::make_error_code(std::errc::is_a_directory);
  if (entry.kind == file_kind::regular && write_protected(entry)) return refusal::write_protected;
  return {};
}

}  // namespace vk::platform
