// The subcommands of vkdata. Each returns the exit status: 0 done, 1 problems found,
// 2 (or a tool_failure thrown) for a usage or an input/output error.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "record_types.hpp"
#include "sample.hpp"

namespace vk::data {

// The record type of `path`: the one named by `type_name` when it is not empty, else the
// one its file name tells. Fails when neither names one.
const record_type& resolve_record_type(const std::string& path, const std::string& type_name);

struct dump_request {
  std::vector<std::string> files;
  std::string type;  // empty: known from each file's name
  bool table = false;
};
int dump_command(const dump_request& request, std::ostream& out, std::ostream& err);

// Reads the records from the file descriptor `input`; an input without any is refused unless
// `empty_allowed`.
int load_command(const std::string& file, const std::string& type, bool empty_allowed, int input,
                 std::ostream& err);

// `words` are N and FIELD=VALUE..., or NAME=VALUE... for VKGAME.DAT. Confirms on `out` what
// it changed, in one line.
int set_command(const std::string& file, const std::string& type,
                const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

int check_command(const std::string& directory, std::ostream& out);

int sample_command(const std::string& directory, const sample_options& options);

}  // namespace vk::data
