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
    }
    return {code, *this};
  }
};

}  // namespace

const std::error_category& refusal_category() {
  static const refusals category;
  return category;
}

}  // namespace vk::platform
