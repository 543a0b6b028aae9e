#include "run_vkdata.hpp"

#include "support/child_process.hpp"
#ifdef _WIN32
#include "support/windows_child.hpp"
#endif

namespace vk::test {

tool_result run_vkdata_with_stdin(const scratch_directory& dir,
                                  const std::vector<std::string>& arguments,
                                  const standard_input& input) {
  const child_result r = run_child(built_program(VKDATA_PATH, arguments), dir.path(), input);
#ifdef _WIN32
  // dump's standard output is binary, what load reads back, and is taken as it is; every
  // other line is the console's.
  const bool binary = !arguments.empty() && arguments.front() == "dump";
  return {r.status, binary ? r.out : with_lf_line_ends(r.out), with_lf_line_ends(r.err)};
#else
  return {r.status, r.out, r.err};
#endif
}

tool_result run_vkdata(const scratch_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return run_vkdata_with_stdin(dir, arguments, standard_input::text(input));
}

}  // namespace vk::test
