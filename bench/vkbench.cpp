// The benchmark of the two programs against their I/O floors.
//
//   vkbench measure DATA_DIR [--runs N] [--divisors 8,4,2,1] [--seed S] [--ignore-targets]
//   vkbench generate maintenance|bulletin DIR [--divisor D] [--seed S]
//
// `measure` builds the game directories under DATA_DIR, then for each size runs the program
// and its floor alternately, each on a fresh copy of the directory, checks what every run
// left behind, and prints the median times, their ratio and the peak memory. It ends with
// status 0 when every target holds, 1 when one is missed and 2 when a run went wrong.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "game_generator.hpp"
#include "records.hpp"

namespace {

namespace fs = std::filesystem;
using vk::bench::bulletin_outcome;
using vk::bench::game_size;
using vk::bench::maintenance_outcome;

// The targets: each program within this factor of its floor at every size, the factor not
// growing with the size by more than measurement noise, and memory bounded.
constexpr double most_ratio = 1.25;
constexpr double most_ratio_growth = 0.10;
constexpr double vkmaint_most_mib = 24;
constexpr double vkbull_most_mib = 16;
constexpr std::int64_t bulletin_full_players = 100000;

struct wrong_run : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------
// Running a program in a directory and measuring it.

struct sample {
  double seconds = 0;      // wall clock, from start to exit
  double cpu_seconds = 0;  // user and system
  double peak_mib = 0;     // largest resident set
};

struct child_result {
  int status = -1;
  std::string output;
  sample measured;
};

double seconds_of(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the memory this process freed back to the system: a child forked from it would
// otherwise count those pages in its own peak.
void shrink() {
  ::malloc_trim(0);
}

// The child is forked from this process, and its peak includes the pages this process has
// at the fork: the driver keeps itself small while it measures.
child_result run_in(const fs::path& dir, const std::vector<std::string>& command,
                    const fs::path& output_file) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  shrink();

  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(in, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (::wait4(pid, &raw, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ::clock_gettime(CLOCK_MONOTONIC, &end);

  child_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.output = read_whole(output_file);
  result.measured.seconds =
      double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
  result.measured.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  result.measured.peak_mib = double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return result;
}

// A fresh copy of the game directory, on the device before the run starts, so that no run
// pays for writing out what the copy left dirty.
void fresh_copy(const fs::path& pristine, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (const fs::directory_entry& entry : fs::directory_iterator(pristine))
    fs::copy_file(entry.path(), work / entry.path().filename());
  ::sync();
}

// ---------------------------------------------------------------------------------------
// What a run must leave behind.

// Every file of the directory with its size; nothing else may be there.
using file_sizes = std::map<std::string, std::uintmax_t>;

file_sizes sizes_in(const fs::path& dir) {
  file_sizes sizes;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    sizes[entry.path().filename().string()] = entry.file_size();
  return sizes;
}

std::string describe(const file_sizes& sizes) {
  std::ostringstream text;
  for (const auto& [name, size] : sizes) text << " " << name << "=" << size;
  return text.str();
}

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
// Medians and the table.

struct summary {
  double seconds = 0, cpu_seconds = 0, peak_mib = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

summary summarize(const std::vector<sample>& samples) {
  std::vector<double> seconds, cpu;
  summary s;
  for (const sample& m : samples) {
    seconds.push_back(m.seconds);
    cpu.push_back(m.cpu_seconds);
    s.peak_mib = std::max(s.peak_mib, m.peak_mib);  // the peak of all runs
  }
  s.seconds = median(seconds);
  s.cpu_seconds = median(cpu);
  return s;
}

struct size_row {
  std::string label;    // "1/8"
  std::string records;  // what the directory holds
  double input_mib = 0;
  summary program, floor;
  double ratio() const { return program.seconds / floor.seconds; }
};

void print_header(const char* program) {
  std::printf("%-5s %-36s %9s | %-10s %8s %8s | %-10s %8s %8s | %6s\n", "size", "records",
              "input MiB", program, "cpu s", "peak MiB", "floor s", "cpu s", "peak MiB", "ratio");
}

void print_row(const size_row& row) {
  std::printf("%-5s %-36s %9.1f | %10.3f %8.3f %8.1f | %10.3f %8.3f %8.1f | %6.2f\n",
              row.label.c_str(), row.records.c_str(), row.input_mib, row.program.seconds,
              row.program.cpu_seconds, row.program.peak_mib, row.floor.seconds,
              row.floor.cpu_seconds, row.floor.peak_mib, row.ratio());
}

// How much the ratio rises from the smallest size to the largest along the least-squares
// line through every size, against the logarithm of the size: the line uses all the
// measurements, so that the noise of a single size does not decide.
double ratio_growth(const std::vector<size_row>& rows) {
  double mean_x = 0, mean_y = 0;
  for (const size_row& row : rows) mean_x += std::log2(row.input_mib), mean_y += row.ratio();
  mean_x /= double(rows.size());
  mean_y /= double(rows.size());
  double covariance = 0, variance = 0;
  for (const size_row& row : rows) {
    const double dx = std::log2(row.input_mib) - mean_x;
    covariance += dx * (row.ratio() - mean_y);
    variance += dx * dx;
  }
  if (variance == 0) return 0;
  const auto [smallest, largest] = std::minmax_element(
      rows.begin(), rows.end(),
      [](const size_row& a, const size_row& b) { return a.input_mib < b.input_mib; });
  return covariance / variance * (std::log2(largest->input_mib) - std::log2(smallest->input_mib));
}

// Prints what holds and what does not; returns whether every target holds.
bool judge(const char* program, const std::vector<size_row>& rows, double most_mib) {
  bool held = true;
  for (const size_row& row : rows) {
    if (row.ratio() > most_ratio) {
      std::printf("MISSED: %s takes %.2fx its floor at %s (target: at most %.2fx)\n", program,
                  row.ratio(), row.label.c_str(), most_ratio);
      held = false;
    }
    if (row.program.peak_mib >= most_mib) {
      std::printf("MISSED: %s peaks at %.1f MiB at %s (target: under %.0f MiB)\n", program,
                  row.program.peak_mib, row.label.c_str(), most_mib);
      held = false;
    }
  }
  if (rows.size() >= 2) {
    const double growth = ratio_growth(rows);
    std::printf(
        "%s ratio from the smallest size to the largest, along the line through all sizes: "
        "%+.2f (target: at most %+.2f)\n",
        program, growth, most_ratio_growth);
    if (growth > most_ratio_growth) {
      std::printf("MISSED: the ratio of %s grows with the size\n", program);
      held = false;
    }
  }
  if (held)
    std::printf("%s: every target holds (at most %.2fx its floor, under %.0f MiB)\n", program,
                most_ratio, most_mib);
  return held;
}

// ---------------------------------------------------------------------------------------
// The measurement.

struct options {
  fs::path data;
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
  std::uintmax_t bytes = 0;
  for (const auto& [name, size] : sizes_in(dir)) bytes += size;
  return double(bytes) / (1024.0 * 1024.0);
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
              file_system_of(opt.data).c_str(), opt.data.c_str(), opt.runs);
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
  fs::remove(opt.data / "output.txt");
  const bool maint_held = judge("VKMAINT", maint, vkmaint_most_mib);
  const bool bull_held = judge("VKBULL", bull, vkbull_most_mib);
  return maint_held && bull_held ? 0 : opt.ignore_targets ? 0 : 1;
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
