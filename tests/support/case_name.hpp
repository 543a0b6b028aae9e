// The name a parameterised test gives each of its cases: the case's own `name`.
#pragma once

#include <string>

namespace vk::test {

// For the last argument of INSTANTIATE_TEST_SUITE_P, over cases that each have a `name`.
struct case_name {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace vk::test
