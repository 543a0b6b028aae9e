#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/data_file.hpp"
#include "lib/record_json.hpp"
#include "lib/tool_failure.hpp"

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

// The number of "number overflow parsing '1e400'".
std::string number_in(const std::string& text) {
  const std::size_t open = text.find('\''), close = text.rfind('\'');
  if (open == std::string::npos || close <= open) return "a number";
  return text.substr(open + 1, close - open - 1);
}

std::string where(std::size_t record_number, std::size_t line) {
  std::string label = "record " + std::to_string(record_number);
  if (line != record_number) label += " (line " + std::to_string(line) + ")";
  return label;
}

// A JSON line of a record is a few kilobytes: a line beyond this is no record, and is not
// held in memory whole.
constexpr std::size_t longest_line = 1024 * 1024;

// The lines of standard input, one at a time. A read error is never an end of the input.
class line_reader {
 public:
  explicit line_reader(int fd) : fd_(fd) {}

  // The next line without its line feed, false at the end of the input. A line longer than
  // longest_line is cut there, the rest skipped, and *too_long set.
  bool next(std::string* line, bool* too_long) {
    line->clear();
    *too_long = false;
    for (;;) {
      if (at_ == got_) {
        if (ended_) {
          const bool last = partial_;  // a last line without its line feed
          partial_ = false;
          return last;
        }
#ifdef _WIN32
        const int n = ::_read(fd_, buffer_, sizeof buffer_);
#else
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
#endif
        if (n < 0) {
          if (errno == EINTR) continue;
          fail("cannot read the records from standard input: " + std::string(std::strerror(errno)) +
               "; nothing written");
        }
        at_ = 0;
        got_ = std::size_t(n);
        ended_ = n == 0;
        continue;
      }
      const char* begin = buffer_ + at_;
      const void* feed = std::memchr(begin, '\n', got_ - at_);
      const std::size_t take =
          feed ? std::size_t(static_cast<const char*>(feed) - begin) : got_ - at_;
      const std::size_t room = longest_line - std::min(longest_line, line->size());
      if (take > room) *too_long = true;
      line->append(begin, std::min(take, room));
      at_ += take;
      partial_ = true;
      if (feed) {
        ++at_;
        partial_ = false;
        return true;
      }
    }
  }

 private:
  int fd_;
  char buffer_[64 * 1024];
  std::size_t at_ = 0, got_ = 0;
  bool ended_ = false, partial_ = false;
};

#ifdef _WIN32
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
}
#endif

// Whether `fd` can be read, errno telling why not. On Windows it is put in binary mode, so
// that, as on POSIX, no carriage return is taken out and no Ctrl-Z ends the input.
bool open_for_binary_reading(int fd) {
#ifdef _WIN32
  // The C library's default for a descriptor that is not open would end the process; -2: a
  // standard stream without a handle.
  const _invalid_parameter_handler before =
      ::_set_invalid_parameter_handler(ignore_invalid_parameter);
  const intptr_t handle = ::_get_osfhandle(fd);
  ::_set_invalid_parameter_handler(before);
  if (handle == -1 || handle == -2) {
    errno = EBADF;
    return false;
  }
  return ::_setmode(fd, _O_BINARY) != -1;
#else
  return ::fcntl(fd, F_GETFD) != -1;
#endif
}

}  // namespace

int load_command(const std::string& file, const std::string& type_name, bool empty_allowed,
                 int input, std::ostream& err) {
  const record_type& type = resolve_record_type(file, type_name);
  // Before any file is opened: a closed standard input would lend its number to one.
  if (!open_for_binary_reading(input))
    fail("cannot read the records from standard input: " + std::string(std::strerror(errno)) +
         "; nothing written");
  // Written as it is read; nothing takes the file's place unless the whole input is sound.
  file_replacement replacement(file);
  // The first of them are kept to be shown, the rest counted.
  struct {
    std::vector<std::string> shown;
    std::size_t count = 0;
    bool empty() const { return count == 0; }
    void push_back(std::string text) {
      if (++count <= most_messages_shown) shown.push_back(std::move(text));
    }
  } problems;
  std::size_t line_number = 0, records = 0;
  bool after_partial = false;
  line_reader reader(input);
  std::string line;
  for (bool too_long = false; reader.next(&line, &too_long);) {
    ++line_number;
    if (line.find('\0') != std::string::npos)
      fail(file + ": line " + std::to_string(line_number) +
           " of standard input holds a NUL byte, which no record holds; nothing written");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ++records;
    const std::string label = where(records, line_number);
    if (too_long) {
      problems.push_back(label + ": a line of more than " + std::to_string(longest_line) +
                         " bytes, far more than any record takes");
      continue;
    }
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
    } catch (const json::out_of_range& e) {
      // A number beyond every floating-point value, such as 1e400, names no field.
      problems.push_back(label + ": " + number_in(e.what()) +
                         " is far beyond what any field holds");
      continue;
    }
    std::vector<member_problem> found;
    if (is_partial_record(object)) {
      after_partial = true;
      std::string tail;
      found = partial_record_from_json(type, object, &tail);
      if (found.empty() && problems.empty()) replacement.write(tail);
    } else {
      image_bytes image;
      found = record_from_json(type, object, &image);
      if (found.empty() && problems.empty()) replacement.write(image);
    }
    for (const member_problem& p : found)
      problems.push_back(label + (p.member.empty() ? "" : ": " + p.member) + ": " + p.text);
  }

  if (!problems.empty()) {
    for (const std::string& p : problems.shown) err << "vkdata: " << file << ": " << p << '\n';
    if (problems.count > most_messages_shown)
      err << "vkdata: " << file << ": and " << problems.count - most_messages_shown
          << " more problems\n";
    err << "vkdata: " << file << ": nothing written\n";
    return status_error;
  }
  if (records == 0 && !empty_allowed)
    fail(file +
         ": standard input holds no records; nothing written (--empty makes the file "
         "empty)");
  replacement.commit();
  return status_ok;
}

namespace {

struct load_request {
  std::string file, type;
  bool empty = false;
};

}  // namespace

registered_command register_load(CLI::App& app) {
  auto request = std::make_shared<load_request>();
  CLI::App* command = add_command(
      app, "load",
      "Writes FILE from JSON Lines on standard input, as dump prints them: each object's fields "
      "are applied over its image (or over zeros without one), in the order of the lines. "
      "Nothing is written when any value does not fit, when standard input cannot be read or "
      "holds a NUL byte, or when it holds no record (unless --empty); otherwise FILE is "
      "replaced in one atomic step.");
  add_text(command, "FILE", request->file, "the file to write", need::required);
  add_type_option(command, request->type);
  add_flag(command, "--empty", request->empty,
           "make FILE empty when standard input holds no records (else refused)");
  return {command, [request] {
            return load_command(request->file, request->type, request->empty, 0, std::cerr);
          }};
}

}  // namespace vk::data
