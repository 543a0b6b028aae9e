// The signals that end a night early (SIGTERM from a shutdown or `systemctl stop`, SIGHUP
// from a dropped session, SIGINT from Ctrl-C; on Windows the console's Ctrl-C, Ctrl-Break and
// close): while a night runs, each only raises a flag, which the night looks at between its
// steps and at every file operation of the programs, and then rolls the game back.
#pragma once

namespace vk::data {

// Catches the signals for its life; the earlier handling comes back after.
class night_signals {
 public:
  night_signals();
  ~night_signals();
  night_signals(const night_signals&) = delete;
  night_signals& operator=(const night_signals&) = delete;
};

// Whether one of the signals came since the night began.
bool night_stopped();

// The signal's name, as the night's line tells it ("SIGTERM"); empty before one came.
const char* night_stop_name();

// Tells a console close, which waits for it on Windows, that the night has ended.
void night_ended();

}  // namespace vk::data
