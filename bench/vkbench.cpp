// The benchmark of the two programs against their I/O floors, and of the night against the
// two programs.
//
//   vkbench measure DATA_DIR [--runs N] [--divisors 8,4,2,1] [--seed S] [--ignore-targets]
//   vkbench generate maintenance|bulletin DIR [--divisor D] [--seed S]
//
// `measure` builds the game directories under DATA_DIR, then for each size runs the program
// and its floor alternately, each on a fresh copy of the directory, checks what every run
// left behind, and prints the median times, their ratio and the peak memory. It ends with
// status 0 when every target holds, 1 when one is missed and 2 when a run went wrong.
// Where vkdata is built, it then measures the night on the maintenance game of the largest
// size measured (night_measure.hpp): vkdata night against VKMAINT then VKBULL, and the room
// of a week of backups.
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "disk_use.hpp"
#include "game_generator.hpp"
#ifdef VKDATA_PATH
#include "night_measure.hpp"
#endif
#include "records.hpp"
#include "report.hpp"
#include "timed_run.hpp"

namespace {

namespace fs = std::filesystem;
using vk::bench::bulletin_outcome;
using vk::bench::game_size;
using vk::bench::maintenance_outcome;
using namespace vk::bench;

// The targets: each program within 1.25 times its floor at every size, the ratio not
// growing with the size by more than measurement noise, and memory bounded.
constexpr targets vkmaint_targets{1.25, 0.10, 24};
constexpr targets vkbull_targets{1.25, 0.10, 16};
constexpr std::int64_t bulletin_full_players = 100000;

// ---------------------------------------------------------------------------------------
// What a run must leave behind.

void expect_run(const child_result& run, const std::string& who, const std::string& output,
                const fs::path& dir, const file_sizes& files) {
  if (run.status != 0 || run.output != output)
    throw wrong_run(who + " ended with status " + std::to_string(run.status) + " and printed \"" +
                    run.output + "\"");
  const file_sizes found = sizes_in(dir);
  if (found != files) throw wrong_run(who + " left" + describe(found) + ", not" + describe(files));
}

// Calls `use` with each whole record of the file, read one at a time.
template <typename Record, typename Use>
void for_each_record(const fs::path& path, Use use) {
  std::ifstream in(path, std::ios::binary);
  Record r;
  while (in.read(reinterpret_cast<char*>(r.bytes.data()), Record::size)) use(r);
}

template <typename Record>
void expect_aged(const fs::path& dir, const char* name, vk::i16_field age) {
  for_each_record<Record>(dir / name, [&](const Record& r) {
    if (r.get(age) < 1 || r.get(age) > vk::bench::bench_max_days)
      throw wrong_run(std::string("VKMAINT left a record of age ") + std::to_string(r.get(age)) +
                      " in " + name);
  });
}

// The records VKMAINT rewrote: renumbered players, none of them with a vial still ordered,
// and only live records one day older.
void expect_maintained_records(const fs::path& dir) {
  using namespace vk;
  std::int32_t k = 0;
  for_each_record<player>(dir / "PLAYER.DAT", [&](const player& pc) {
    ++k;
    if (pc.get(player_fields::number) != k || pc.get(player_fields::last_on) > 0 ||
        pc.get(player_fields::make_vial) == 1)
      throw wrong_run("VKMAINT left player " + std::to_string(k) + " unmaintained");
  });
  expect_aged<challenge>(dir, "VKCHAL.DAT", challenge_fields::age);
  expect_aged<winner>(dir, "VKWIN.DAT", winner_fields::age);
  expect_aged<bets>(dir, "VKBET.DAT", bets_fields::age);
  expect_aged<message>(dir, "VKMSG.DAT", message_fields::age);
}

// ---------------------------------------------------------------------------------------
// The measurement.

struct options {
  fs::path data;
  // As given on the command line: the table names no path of the machine beyond it.
  std::string data_as_given;
  int runs = 11;
  std::vector<int> divisors{8, 4, 2, 1};
  std::uint64_t seed = 1;
  bool ignore_targets = false;
};

// One program against its floor on one directory, alternately, each run on a fresh copy.
// The first pair warms the caches and is not counted.
void measure_pair(const options& opt, const fs::path& pristine,
                  const std::vector<std::string>& program, const std::vector<std::string>& floor,
                  const std::function<void(const child_result&, const fs::path&, bool)>& check,
                  size_row& row) {
  const fs::path work = opt.data / "work";
  const fs::path output = opt.data / "output.txt";
  std::vector<sample> program_samples, floor_samples;
  for (int run = -1; run < opt.runs; ++run) {
    for (const bool is_program : {true, false}) {
      fresh_copy(pristine, work);
      const child_result result = run_in(work, is_program ? program : floor, output);
      check(result, work, is_program);
      if (run >= 0) (is_program ? program_samples : floor_samples).push_back(result.measured);
    }
  }
  fs::remove_all(work);
  row.program = summarize(program_samples);
  row.floor = summarize(floor_samples);
}

std::string label_of(int divisor) {
  return divisor == 1 ? "1/1" : "1/" + std::to_string(divisor);
}

double mib_of_dir(const fs::path& dir) {
  return mib(distinct_file_bytes(dir));
}

void recreate(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

std::vector<size_row> measure_vkmaint(const options& opt) {
  std::vector<size_row> rows;
  print_header("VKMAINT s");
  for (const int divisor : opt.divisors) {
    const game_size size = vk::bench::part_of(vk::bench::full_game, divisor);
    const fs::path pristine = opt.data / ("maintenance-" + label_of(divisor).replace(1, 1, "of"));
    recreate(pristine);
    const maintenance_outcome kept = vk::bench::write_maintenance_game(
        pristine.string(), size, opt.seed + std::uint64_t(divisor));

    // What stays, in bytes; a file in which nothing stays is deleted, with its notice.
    const std::vector<std::tuple<std::string, std::int64_t, std::int32_t, const char*>> files{
        {"PLAYER.DAT", kept.players, vk::record, "There were no active players to move.\n"},
        {"VKCHAL.DAT", kept.challenges, vk::chal_rec, "There were no active challenges to move.\n"},
        {"VKWIN.DAT", kept.winnings, vk::win_rec, "There were no active winnings to move.\n"},
        {"VKBET.DAT", kept.bets, vk::bet_rec, "There were no active bets to move.\n"},
        {"VKMSG.DAT", kept.messages, vk::mess_rec, "There were no active messages to move.\n"}};
    file_sizes left{{"VKGAME.DAT", fs::file_size(pristine / "VKGAME.DAT")},
                    {"VKYLOG.DAT", fs::file_size(pristine / "VKLOG.DAT")}};
    std::string notices;
    std::vector<std::string> floor{FLOOR_VKMAINT_PATH};
    for (const auto& [name, records, record_size, none_left] : files) {
      const std::int64_t bytes = records * record_size;
      if (bytes > 0)
        left[name] = std::uintmax_t(bytes);
      else
        notices += none_left;
      floor.push_back(std::to_string(bytes));
    }

    size_row row;
    row.label = label_of(divisor);
    row.records = std::to_string(size.players) + " players, " + std::to_string(size.challenges) +
                  " chal., 3x" + std::to_string(size.events) + " ev.";
    row.input_mib = mib_of_dir(pristine);
    const auto check = [&](const child_result& run, const fs::path& dir, bool is_program) {
      expect_run(run, is_program ? "VKMAINT" : "floor_vkmaint", is_program ? notices : "", dir,
                 left);
      if (is_program) expect_maintained_records(dir);
    };
    measure_pair(opt, pristine, {VKMAINT_PATH}, floor, check, row);
    print_row(row);
    rows.push_back(row);
    fs::remove_all(pristine);
  }
  return rows;
}

std::vector<size_row> measure_vkbull(const options& opt) {
  std::vector<size_row> rows;
  print_header("VKBULL s");
  for (const int divisor : opt.divisors) {
    const std::int64_t players = bulletin_full_players / divisor;
    const fs::path pristine = opt.data / ("bulletin-" + label_of(divisor).replace(1, 1, "of"));
    recreate(pristine);
    const bulletin_outcome written = vk::bench::write_bulletin_game(
        pristine.string(), players, opt.seed + std::uint64_t(divisor));

    const file_sizes left{{"PLAYER.DAT", fs::file_size(pristine / "PLAYER.DAT")},
                          {"VKBULL.ANS", std::uintmax_t(written.ans_bytes)},
                          {"VKBULL.MSG", std::uintmax_t(written.msg_bytes)}};
    size_row row;
    row.label = label_of(divisor);
    row.records = std::to_string(players) + " players";
    row.input_mib = mib_of_dir(pristine);
    const auto check = [&](const child_result& run, const fs::path& dir, bool is_program) {
      expect_run(run, is_program ? "VKBULL" : "floor_vkbull", "", dir, left);
    };
    measure_pair(
        opt, pristine, {VKBULL_PATH},
        {FLOOR_VKBULL_PATH, std::to_string(written.ans_bytes), std::to_string(written.msg_bytes)},
        check, row);
    print_row(row);
    rows.push_back(row);
    fs::remove_all(pristine);
  }
  return rows;
}

std::string file_system_of(const fs::path& dir) {
  struct statfs st {};
  if (::statfs(dir.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x9123683E:
      return "btrfs";
    case 0x58465342:
      return "xfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(st.f_type));
      return hex;
    }
  }
}

void print_machine(const options& opt) {
  std::string cpu = "unknown";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  utsname un{};
  ::uname(&un);
  std::printf("machine: %s, %ld cores, %s %s; data on %s (%s); %d runs each, medians\n",
              cpu.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), un.sysname, un.release,
              file_system_of(opt.data).c_str(), opt.data_as_given.c_str(), opt.runs);
  // The smallest peak a child can show: what it carries over from this process at the fork.
  const child_result idle = run_in(opt.data, {"/bin/true"}, opt.data / "output.txt");
  std::printf("a process started here peaks at %.1f MiB at least (/bin/true)\n\n",
              idle.measured.peak_mib);
}

int measure(const options& opt) {
  fs::create_directories(opt.data);
  print_machine(opt);
  const std::vector<size_row> maint = measure_vkmaint(opt);
  std::printf("\n");
  const std::vector<size_row> bull = measure_vkbull(opt);
  std::printf("\n");
#ifdef VKDATA_PATH
  const int largest = *std::min_element(opt.divisors.begin(), opt.divisors.end());
  const night_measurement night = measure_night({opt.data, opt.runs, largest, opt.seed});
  std::printf("\n");
#endif
  fs::remove(opt.data / "output.txt");
  const bool maint_held = judge("VKMAINT", maint, vkmaint_targets);
  const bool bull_held = judge("VKBULL", bull, vkbull_targets);
#ifdef VKDATA_PATH
  const bool night_held = judge_night(night.rows, night.space, night_targets_held);
#else
  std::printf("the night is not measured: this build has no vkdata\n");
  const bool night_held = true;
#endif
  return maint_held && bull_held && night_held ? 0 : opt.ignore_targets ? 0 : 1;
}

std::vector<int> parse_divisors(const std::string& list) {
  std::vector<int> divisors;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const int d = std::stoi(item);
    if (d < 1) throw std::invalid_argument("a divisor is 1 or more");
    divisors.push_back(d);
  }
  if (divisors.empty()) throw std::invalid_argument("no divisors");
  return divisors;
}

int usage() {
  std::fputs(
      "usage: vkbench measure DATA_DIR [--runs N] [--divisors 8,4,2,1] [--seed S] "
      "[--ignore-targets]\n"
      "       vkbench generate maintenance|bulletin DIR [--divisor D] [--seed S]\n",
      stderr);
  return 2;
}

int generate(const std::string& kind, const fs::path& dir, int divisor, std::uint64_t seed) {
  fs::create_directories(dir);
  if (kind == "maintenance") {
    const game_size size = vk::bench::part_of(vk::bench::full_game, divisor);
    const maintenance_outcome kept = vk::bench::write_maintenance_game(dir.string(), size, seed);
    std::printf(
        "a maintenance run keeps %lld players, %lld challenges, %lld winnings, %lld bets, "
        "%lld messages\n",
        (long long)kept.players, (long long)kept.challenges, (long long)kept.winnings,
        (long long)kept.bets, (long long)kept.messages);
    return 0;
  }
  if (kind == "bulletin") {
    const bulletin_outcome written =
        vk::bench::write_bulletin_game(dir.string(), bulletin_full_players / divisor, seed);
    std::printf("the bulletins take %lld and %lld bytes\n", (long long)written.ans_bytes,
                (long long)written.msg_bytes);
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "measure") {
      options opt;
      opt.data = fs::absolute(args[1]);
      opt.data_as_given = args[1];
      for (std::size_t i = 2; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--runs" && has_value)
          opt.runs = std::max(1, std::stoi(args[++i]));
        else if (args[i] == "--divisors" && has_value)
          opt.divisors = parse_divisors(args[++i]);
        else if (args[i] == "--seed" && has_value)
          opt.seed = std::stoull(args[++i]);
        else if (args[i] == "--ignore-targets")
          opt.ignore_targets = true;
        else
          return usage();
      }
      return measure(opt);
    }
    if (args.size() >= 3 && args[0] == "generate") {
      int divisor = 1;
      std::uint64_t seed = 1;
      for (std::size_t i = 3; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--divisor" && has_value)
          divisor = std::max(1, std::stoi(args[++i]));
        else if (args[i] == "--seed" && has_value)
          seed = std::stoull(args[++i]);
        else
          return usage();
      }
      return generate(args[1], args[2], divisor, seed);
    }
    return usage();
  } catch (const wrong_run& e) {
    std::printf("WRONG: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vkbench: %s\n", e.what());
    return 2;
  }
}
