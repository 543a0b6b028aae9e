#include "night_measure.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "disk_use.hpp"
#include "game_generator.hpp"
#include "report.hpp"
#include "timed_run.hpp"

namespace vk::bench {
namespace {

namespace fs = std::filesystem;

constexpr int week = 7;

// The game directory the runs work in, and its backups where vkdata puts them by default.
struct work_dirs {
  fs::path game, backups, output;
};

fs::path backups_of(const fs::path& game) {
  return game.parent_path() / (game.filename().string() + ".backups");
}

// Replaces `to` by a copy of the tree `from`, each file with its permission bits and time of
// last write (those a backup lists and compares).
void copy_tree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      copy_tree(entry.path(), target);
      continue;
    }
    fs::copy_file(entry.path(), target);
    fs::permissions(target, entry.status().permissions());
    fs::last_write_time(target, entry.last_write_time());
  }
}

// What a measured night starts from: a game and its backups (none when empty).
struct game_state {
  fs::path game, backups;
};

// A fresh copy of `state` in `work`, on the device.
void start_from(const game_state& state, const work_dirs& work) {
  fs::remove_all(work.backups);
  copy_tree(state.game, work.game);
  if (!state.backups.empty()) copy_tree(state.backups, work.backups);
  ::sync();
}

sample run_programs(const work_dirs& work) {
  sample both;
  for (const char* program : {VKMAINT_PATH, VKBULL_PATH}) {
    const child_result run = run_in(work.game, {program}, work.output);
    if (run.status != 0)
      throw wrong_run(std::string(program) + " ended with status " + std::to_string(run.status) +
                      " in the night's game");
    both.seconds += run.measured.seconds;
    both.cpu_seconds += run.measured.cpu_seconds;
    both.peak_mib = std::max(both.peak_mib, run.measured.peak_mib);
  }
  return both;
}

// The complete backups under the backups directory: those whose list was written.
int backups_kept(const fs::path& backups) {
  int kept = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(backups))
    if (entry.is_directory() && fs::is_regular_file(entry.path() / "vkdata-backup")) ++kept;
  return kept;
}

// The nights night.log tells complete.
int nights_logged(const fs::path& backups) {
  std::ifstream log(backups / "night.log");
  int complete = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(" complete: ") != std::string::npos) ++complete;
  return complete;
}

// One more night, which must be the `nights`th complete one of this game, keep its backup and
// leave the game as the programs alone leave it (`expected`; none yet when empty).
sample run_night(const work_dirs& work, int nights, const file_sizes& expected,
                 const std::vector<std::string>& extra = {}) {
  std::vector<std::string> command{VKDATA_PATH, "night"};
  if (nights > 1) command.push_back("--again");
  command.insert(command.end(), extra.begin(), extra.end());
  command.push_back(work.game.string());
  const child_result run = run_in(work.game.parent_path(), command, work.output);
  const std::string which = "vkdata night " + std::to_string(nights);
  if (run.status != 0 || !run.output.empty())
    throw wrong_run(which + " ended with status " + std::to_string(run.status) + " and printed \"" +
                    run.output + "\"");
  if (nights_logged(work.backups) != nights)
    throw wrong_run(which + " left " + std::to_string(nights_logged(work.backups)) +
                    " complete nights in night.log");
  if (!expected.empty() && sizes_in(work.game) != expected)
    throw wrong_run(which + " left" + describe(sizes_in(work.game)) + ", not" + describe(expected) +
                    " as VKMAINT then VKBULL do");
  return run.measured;
}

// The programs and the night alternately, each on a fresh copy: the programs on the game of
// `state`, the night on the game and the backups of `state`. The first pair warms the caches
// and is not counted. What the programs leave is what each night must leave.
night_row measure_pair(const night_setup& setup, const work_dirs& work, const game_state& state,
                       int nights_before, const std::string& label) {
  std::vector<sample> programs, nights;
  file_sizes expected;
  for (int run = -1; run < setup.runs; ++run) {
    start_from({state.game, {}}, work);
    const sample both = run_programs(work);
    if (run == -1) expected = sizes_in(work.game);
    if (sizes_in(work.game) != expected)
      throw wrong_run("VKMAINT then VKBULL left" + describe(sizes_in(work.game)) + ", not" +
                      describe(expected));

    start_from(state, work);
    const sample night = run_night(work, nights_before + 1, expected);
    if (backups_kept(work.backups) != nights_before + 1)
      throw wrong_run("the night left " + std::to_string(backups_kept(work.backups)) +
                      " backups, not " + std::to_string(nights_before + 1));
    if (run >= 0) programs.push_back(both), nights.push_back(night);
  }
  return {label, summarize(programs), summarize(nights)};
}

}  // namespace

night_measurement measure_night(const night_setup& setup) {
  const std::string size_label = setup.divisor == 1 ? "1/1" : "1/" + std::to_string(setup.divisor);
  const work_dirs work{setup.data / "night-work", backups_of(setup.data / "night-work"),
                       setup.data / "output.txt"};
  const game_state fresh{setup.data / "night-game", {}};
  fs::remove_all(fresh.game);
  fs::create_directories(fresh.game);
  write_maintenance_game(fresh.game.string(), part_of(full_game, setup.divisor),
                         setup.seed + std::uint64_t(setup.divisor));
  const double game_mib = mib(distinct_file_bytes(fresh.game));

  print_night_header(size_label, game_mib);
  std::vector<night_row> rows;
  rows.push_back(measure_pair(setup, work, fresh, 0, "first night (no backup yet)"));
  print_night_row(rows.back());
  // The game and its backups after one night, and after three, as a later night meets them. A
  // copy of both with their times is where that night would start, and spares each run the
  // nights before it. The second night still follows the first, which dropped most of the
  // generator's records; by the fourth the nights are as every night after.
  const game_state later{setup.data / "night-game-later", setup.data / "night-game-later-backups"};
  start_from(fresh, work);
  int nights_before = 0;
  for (const auto& [before, label] : {std::pair{1, "second night (one backup before it)"},
                                      std::pair{3, "fourth night (three backups before it)"}}) {
    while (nights_before < before) run_night(work, ++nights_before, {});
    copy_tree(work.game, later.game);
    copy_tree(work.backups, later.backups);
    rows.push_back(measure_pair(setup, work, later, before, label));
    print_night_row(rows.back());
    start_from(later, work);
    fs::remove_all(later.game);
    fs::remove_all(later.backups);
  }
  std::printf(
      "programs: VKMAINT then VKBULL, each alone; night: vkdata night, the backup and "
      "both programs in one run\n");

  start_from(fresh, work);
  for (int night = 1; night <= week; ++night)
    run_night(work, night, {}, {"--keep", std::to_string(week)});
  const backups_space space{week, backups_kept(work.backups),
                            mib(distinct_file_bytes(work.backups)), game_mib};
  print_backups_space(space);

  for (const fs::path& dir : {fresh.game, work.game, work.backups}) fs::remove_all(dir);
  return {rows, space};
}

}  // namespace vk::bench
