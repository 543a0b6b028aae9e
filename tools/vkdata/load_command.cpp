#include <string_view>

#include "commands.hpp"
#include "data_file.hpp"
#include "record_json.hpp"
#include "tool_failure.hpp"

namespace vk::data {
namespace {

// Enough to see what is wrong without burying the screen.
constexpr std::size_t most_messages_shown = 50;

// "parse error at line 1, column 7: syntax error ..." without the library's prefix and
// without the line, which is always 1 here.
std::string parse_error_text(const json::parse_error& e) {
  std::string text = e.what();
  if (const auto at = text.find("] "); at != std::string::npos) text.erase(0, at + 2);
  if (const auto at = text.find("line 1, "); at != std::string::npos) text.erase(at, 8);
  return text;
}

std::string where(std::size_t record_number, std::size_t line) {
  std::string label = "record " + std::to_string(record_number);
  if (line != record_number) label += " (line " + std::to_string(line) + ")";
  return label;
}

}  // namespace

int load_command(const std::string& file, const std::string& type_name, std::istream& in,
                 std::ostream& err) {
  const record_type& type = resolve_record_type(file, type_name);
  std::string content;
  std::vector<std::string> problems;
  std::size_t line_number = 0, records = 0;
  bool after_partial = false;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ++records;
    const std::string label = where(records, line_number);
    if (after_partial) {
      problems.push_back(label + ": follows a partial record, which can only be the last");
      after_partial = false;  // said once
    }
    json object;
    try {
      object = json::parse(line);
    } catch (const json::parse_error& e) {
      problems.push_back(label + ": not valid JSON: " + parse_error_text(e));
      continue;
    }
    std::vector<member_problem> found;
    if (is_partial_record(object)) {
      after_partial = true;
      std::string tail;
      found = partial_record_from_json(type, object, &tail);
      content += tail;
    } else {
      image_bytes image;
      found = record_from_json(type, object, &image);
      content += image;
    }
    for (const member_problem& p : found)
      problems.push_back(label + (p.member.empty() ? "" : ": " + p.member) + ": " + p.text);
  }
  if (in.bad()) fail("cannot read the records from standard input");

  if (!problems.empty()) {
    for (std::size_t i = 0; i < problems.size() && i < most_messages_shown; ++i)
      err << "vkdata: " << file << ": " << problems[i] << '\n';
    if (problems.size() > most_messages_shown)
      err << "vkdata: " << file << ": and " << problems.size() - most_messages_shown
          << " more problems\n";
    err << "vkdata: " << file << ": nothing written\n";
    return status_error;
  }
  replace_whole_file(file, content);
  return status_ok;
}

}  // namespace vk::data
