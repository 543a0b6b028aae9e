#include "support/failing_file_system.hpp"

namespace vk::test {

class failing_file_system::failing_file final : public platform::file {
 public:
  failing_file(failing_file_system& owner, std::unique_ptr<platform::file> inner)
      : owner_(owner), inner_(std::move(inner)) {}

  platform::read_result read(std::span<unsigned char> buffer) override {
    if (owner_.fails_now(file_operation::read))
      return {0, std::make_error_code(std::errc::io_error)};
    return inner_->read(buffer);
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    ++owner_.writes_;
    if (owner_.fails_now(file_operation::write)) return full();
    return inner_->write(buffer);
  }
  std::error_code seek(std::uint64_t offset) override { return inner_->seek(offset); }
  std::error_code flush() override {
    if (owner_.fails_now(file_operation::flush)) return full();
    return inner_->flush();
  }
  std::error_code sync() override {
    if (owner_.fails_now(file_operation::sync)) return full();
    return inner_->sync();
  }
  std::error_code close() override {
    const std::error_code e = inner_->close();
    if (owner_.fails_now(file_operation::close)) return full();
    return e;
  }

 private:
  static std::error_code full() { return std::make_error_code(std::errc::no_space_on_device); }
  failing_file_system& owner_;
  std::unique_ptr<platform::file> inner_;
};

std::error_code failing_file_system::open(const std::string& name, platform::open_mode mode,
                                          std::unique_ptr<platform::file>* result) {
  if (std::error_code e = real().open(name, mode, result)) return e;
  if (name == name_) *result = std::make_unique<failing_file>(*this, std::move(*result));
  return {};
}

bool failing_file_system::fails_now(file_operation op) {
  return op == op_ && ++calls_ >= nth_;
}

}  // namespace vk::test
