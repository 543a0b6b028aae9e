// The reason line a failed run leaves on standard error: "PROGRAM: FILE: cause".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.hpp"

namespace vk::test {

// Whether `err` is exactly one reason line of `program` naming `file`, with a cause: `cause`
// itself where given, any text otherwise (the system's own word for it).
inline testing::AssertionResult is_reason(const std::string& err, const std::string& program,
                                          const std::string& file, const std::string& cause = "") {
  const std::string start = program + ": " + file + ": ";
  if (err.size() <= start.size() + 1 || err.compare(0, start.size(), start) != 0 ||
      err.back() != '\n')
    return testing::AssertionFailure()
           << "not one reason line \"" << start << "...\": \"" << err << '"';
  const std::string given = err.substr(start.size(), err.size() - start.size() - 1);
  if (given.find('\n') != std::string::npos)
    return testing::AssertionFailure() << "more than one line: \"" << err << '"';
  if (!cause.empty() && given != cause)
    return testing::AssertionFailure()
           << "the cause is \"" << given << "\", not \"" << cause << '"';
  return testing::AssertionSuccess();
}

// The system's own word for why `name` does not open in `mode`: the cause a run's reason gives.
inline std::string open_refusal(platform::file_system& fs, const std::string& name,
                                platform::open_mode mode) {
  std::unique_ptr<platform::file> f;
  const std::error_code e = fs.open(name, mode, &f);
  return e ? e.message() : "(it opens)";
}

}  // namespace vk::test
