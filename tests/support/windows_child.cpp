/*
 * Starts a program with its standard streams on pipes and gathers what it writes. The constructor
 * builds one command line, creates the pipes, starts the process and gives each pipe end it keeps
 * to a thread, so that a child filling one pipe is not held up while the test waits. Both
 * wait_until and the destructor go through collect, which joins those threads before it takes the
 * exit code. Until then the threads may still be writing the output strings, so read them only
 * after wait_until.
 */
#include "support/windows_child.hpp"

#include "platform/windows_headers.hpp"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace vk::test {
namespace {

std::wstring wide(const std::string& s) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
  if (s.empty()) return {};
  // The first call has no buffer and only returns the length needed; the second fills it. With an
  // explicit size no terminator is counted.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

// One word of a command line as the C runtime's start-up code splits it again.
std::wstring quoted(const std::wstring& word) {
  // An empty word goes on to be quoted, since bare it would vanish from the arguments.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  // Backslashes are held back until the next character tells whether they need doubling: a\"b has
  // one before a quote, so 1 * 2 + 1 = 3 are written.
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Handles are inherited by every program started while they are inheritable: one start at a
// time, so that no child keeps another's pipe open.
std::mutex starting;

// The loop ends when ReadFile fails, which happens once every write end of the pipe is closed; the
// constructor must therefore close its own copies.
void read_all(HANDLE from, std::string* into) {
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) into->append(chunk, got);
  ::CloseHandle(from);
}

}  // namespace

windows_child::windows_child(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& directory, std::optional<std::string> input,
                             child_input without) {
  std::wstring command = quoted(wide(program));
  for (const std::string& a : arguments) command += L" " + quoted(wide(a));
  const std::wstring where = wide(directory);

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write, in_read = nullptr, in_write = nullptr;
  // Held until the constructor returns, so from the first inheritable handle to the closing of the
  // child's ends.
  const std::lock_guard<std::mutex> guard(starting);
  if (!::CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !::CreatePipe(&err_read, &err_write, &inherited, 0))
    throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  if (input) {
    if (!::CreatePipe(&in_read, &in_write, &inherited, 0))
      throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  } else if (without == child_input::none) {
    in_read = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);
  }

  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in_read;
  start.hStdOutput = out_write;
  start.hStdError = err_write;
  PROCESS_INFORMATION started{};
  // A program without standard input has no console either: Wine gives a console program's
  // console input in place of a standard input left empty, and a read of it waits for ever.
  const DWORD console =
      !input && without == child_input::closed ? DETACHED_PROCESS : CREATE_NO_WINDOW;
  // CreateProcessW may write into the command line, hence the mutable buffer.
  const BOOL made = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, console,
                                     nullptr, where.c_str(), &start, &started);
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (in_read) ::CloseHandle(in_read);
  if (!made) {
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    if (in_write) ::CloseHandle(in_write);
    throw std::runtime_error("cannot start " + program);
  }
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  reading_out_ = std::thread(read_all, out_read, &out_);
  reading_err_ = std::thread(read_all, err_read, &err_);
  if (in_write) {
    // The text moves into a member because the thread outlives the constructor. Closing the pipe
    // afterwards gives the child its end of input.
    in_ = std::move(*input);
    writing_in_ = std::thread([this, in_write] {
      DWORD put = 0;
      for (std::size_t at = 0; at < in_.size(); at += put)
        if (!::WriteFile(in_write, in_.data() + at, DWORD(in_.size() - at), &put, nullptr)) break;
      ::CloseHandle(in_write);
    });
  }
}

windows_child::~windows_child() {
  if (!collected_) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
    collect();
  }
  ::CloseHandle(process_);
}

bool windows_child::running() {
  return !collected_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool windows_child::wait_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline already past becomes 0, which only looks at the process.
  const DWORD wait = left.count() <= 0          ? 0
                     : left.count() >= INFINITE ? INFINITE
                                                : DWORD(left.count());
  const bool ended = ::WaitForSingleObject(process_, wait) == WAIT_OBJECT_0;
  if (!ended) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }
  collect();
  return ended;
}

void windows_child::collect() {
  // Makes the destructor's call unnecessary after wait_until.
  if (collected_) return;
  collected_ = true;
  if (reading_out_.joinable()) reading_out_.join();
  if (reading_err_.joinable()) reading_err_.join();
  if (writing_in_.joinable()) writing_in_.join();
  DWORD code = 0;
  status_ = ::GetExitCodeProcess(process_, &code) ? int(code) : -1;
}

}  // namespace vk::test
