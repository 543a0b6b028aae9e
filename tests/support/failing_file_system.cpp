#include "support/failing_file_system.hpp"

namespace vk::test {

class failing_file_system::failing_file final : public platform::forwarding_file {
 public:
  failing_file(failing_file_system& owner, std::unique_ptr<platform::file> target)
      : forwarding_file(std::move(target)), owner_(owner) {}

  platform::read_result read(std::span<unsigned char> buffer) override {
    if (owner_.fails_now(file_operation::read))
      return {0, std::make_error_code(std::errc::io_error)};
    return forwarding_file::read(buffer);
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    if (owner_.fails_now(file_operation::write)) return full();
    return forwarding_file::write(buffer);
  }
  std::error_code flush() override {
    if (owner_.fails_now(file_operation::flush)) return full();
    return forwarding_file::flush();
  }
  std::error_code sync() override {
    if (owner_.fails_now(file_operation::sync)) return full();
    return forwarding_file::sync();
  }
  std::error_code close() override {
    const std::error_code e = forwarding_file::close();
    if (owner_.fails_now(file_operation::close)) return full();
    return e;
  }

 private:
  static std::error_code full() { return std::make_error_code(std::errc::no_space_on_device); }
  failing_file_system& owner_;
};

std::error_code failing_file_system::open(const std::string& name, platform::open_mode mode,
                                          std::unique_ptr<platform::file>* result) {
  if (std::error_code e = forwarding_file_system::open(name, mode, result)) return e;
  if (name == name_ && (++opens_ == open_number_ || open_number_ == 0))
    *result = std::make_unique<failing_file>(*this, std::move(*result));
  return {};
}

bool failing_file_system::fails_now(file_operation op) {
  return op == op_ && ++calls_ >= nth_;
}

}  // namespace vk::test
