#include "lib/night_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>

#ifdef _WIN32
#include "platform/windows_headers.hpp"
#endif

namespace vk::data {
namespace {

// Written by the handler, read by the night: a lock-free atomic is safe in a signal handler.
std::atomic<int> stopped_by{0};
std::atomic<bool> ended{false};

#ifdef _WIN32
constexpr int console_close = 1000;

BOOL WINAPI on_console(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      stopped_by = SIGINT;
      return TRUE;
    case CTRL_BREAK_EVENT:
      stopped_by = SIGTERM;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: the rollback gets the seconds Windows allows.
      stopped_by = console_close;
      for (int waited = 0; waited < 45 && !ended; ++waited) ::Sleep(100);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
constexpr int caught[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction before[3];

extern "C" void on_signal(int signal) {
  int none = 0;
  stopped_by.compare_exchange_strong(none, signal);
}
#endif

}  // namespace

night_signals::night_signals() {
  static_assert(std::atomic<int>::is_always_lock_free);
  stopped_by = 0;
  ended = false;
#ifdef _WIN32
  ::SetConsoleCtrlHandler(on_console, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(caught); ++i) ::sigaction(caught[i], &action, &before[i]);
#endif
}

night_signals::~night_signals() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(on_console, FALSE);
#else
  for (std::size_t i = 0; i < std::size(caught); ++i) ::sigaction(caught[i], &before[i], nullptr);
#endif
}

bool night_stopped() {
  return stopped_by != 0;
}

const char* night_stop_name() {
  switch (stopped_by.load()) {
    case 0:
      return "";
#ifdef _WIN32
    case SIGINT:
      return "Ctrl-C";
    case SIGTERM:
      return "Ctrl-Break";
    case console_close:
      return "the console's close";
#else
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
#endif
  }
  return "a signal";
}

void night_ended() {
  ended = true;
}

}  // namespace vk::data
