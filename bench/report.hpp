// The table of a measurement and the judgement of its targets.
#pragma once

#include <string>
#include <vector>

#include "timed_run.hpp"

namespace vk::bench {

// The medians of a program's runs at one size, and the largest peak of them all.
struct summary {
  double seconds = 0, cpu_seconds = 0, peak_mib = 0;
};
summary summarize(const std::vector<sample>& samples);

// One size: a program against its floor.
struct size_row {
  std::string label;    // "1/8"
  std::string records;  // what the directory holds
  double input_mib = 0;
  summary program, floor;
  double ratio() const { return program.seconds / floor.seconds; }
};

void print_header(const char* program);
void print_row(const size_row& row);

struct targets {
  double most_ratio;         // of the program to its floor, at every size
  double most_ratio_growth;  // from the smallest size to the largest
  double most_mib;           // peak memory of the program
};

// How much the ratio rises from the smallest size to the largest along the least-squares
// line through every size, against the logarithm of the size: the line uses all the
// measurements, so that the noise of a single size does not decide.
double ratio_growth(const std::vector<size_row>& rows);

// Prints what holds and what does not; returns whether every target holds.
bool judge(const char* program, const std::vector<size_row>& rows, const targets& t);

// A night (vkdata night: the backup, VKMAINT, VKBULL) against VKMAINT then VKBULL run alone
// on the same game.
struct night_row {
  std::string label;  // "first night (no backup yet)"
  summary programs;   // both programs: their times added, the larger peak
  summary night;
  double ratio() const { return night.seconds / programs.seconds; }
};

void print_night_header(const std::string& size_label, double input_mib);
void print_night_row(const night_row& row);

// The backups after some nights in a row, against the game before the first.
struct backups_space {
  int nights = 0;
  int kept = 0;            // backup directories left
  double backups_mib = 0;  // every regular file of the backups directory, each inode once
  double game_mib = 0;
  double ratio() const { return backups_mib / game_mib; }
};

void print_backups_space(const backups_space& space);

struct night_targets {
  double most_ratio;        // of every night to the two programs
  double most_space_ratio;  // of the backups to the game
};

// Prints what holds and what does not; returns whether every target holds.
bool judge_night(const std::vector<night_row>& rows, const backups_space& space,
                 const night_targets& t);

}  // namespace vk::bench
