// The Windows file system's own rules: the read-only attribute, sharing, the lock.
#include <gtest/gtest.h>

namespace vk::platform {
namespace {}  // namespace
}  // namespace vk::platform
