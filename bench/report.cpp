#include "report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vk::bench {
namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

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

bool judge(const char* program, const std::vector<size_row>& rows, const targets& t) {
  bool held = true;
  for (const size_row& row : rows) {
    if (row.ratio() > t.most_ratio) {
      std::printf("MISSED: %s takes %.2fx its floor at %s (target: at most %.2fx)\n", program,
                  row.ratio(), row.label.c_str(), t.most_ratio);
      held = false;
    }
    if (row.program.peak_mib >= t.most_mib) {
      std::printf("MISSED: %s peaks at %.1f MiB at %s (target: under %.0f MiB)\n", program,
                  row.program.peak_mib, row.label.c_str(), t.most_mib);
      held = false;
    }
  }
  if (rows.size() >= 2) {
    const double growth = ratio_growth(rows);
    std::printf(
        "%s ratio from the smallest size to the largest, along the line through all sizes: "
        "%+.2f (target: at most %+.2f)\n",
        program, growth, t.most_ratio_growth);
    if (growth > t.most_ratio_growth) {
      std::printf("MISSED: the ratio of %s grows with the size\n", program);
      held = false;
    }
  }
  if (held)
    std::printf("%s: every target holds (at most %.2fx its floor, under %.0f MiB)\n", program,
                t.most_ratio, t.most_mib);
  return held;
}

void print_night_header(const std::string& size_label, double input_mib) {
  char game[64];
  std::snprintf(game, sizeof game, "night, game %s of %.1f MiB", size_label.c_str(), input_mib);
  std::printf("%-52s | %-10s %8s %8s | %-10s %8s %8s | %6s\n", game, "programs s", "cpu s",
              "peak MiB", "night s", "cpu s", "peak MiB", "ratio");
}

void print_night_row(const night_row& row) {
  std::printf("%-52s | %10.3f %8.3f %8.1f | %10.3f %8.3f %8.1f | %6.2f\n", row.label.c_str(),
              row.programs.seconds, row.programs.cpu_seconds, row.programs.peak_mib,
              row.night.seconds, row.night.cpu_seconds, row.night.peak_mib, row.ratio());
}

void print_backups_space(const backups_space& space) {
  std::printf(
      "backups after %d nights in a row, --keep %d: %d kept, %.1f MiB against the game's "
      "%.1f MiB before the first night: %.2fx\n",
      space.nights, space.nights, space.kept, space.backups_mib, space.game_mib, space.ratio());
  std::printf(
      "(the backups' MiB: apparent sizes of the regular files under the backups "
      "directory, each inode once)\n");
}

bool judge_night(const std::vector<night_row>& rows, const backups_space& space,
                 const night_targets& t) {
  bool held = true;
  for (const night_row& row : rows) {
    const bool ok = row.ratio() <= t.most_ratio;
    std::printf("%s: the %s takes %.2fx the two programs (target: at most %.2fx)\n",
                ok ? "held" : "MISSED", row.label.c_str(), row.ratio(), t.most_ratio);
    held = held && ok;
  }
  const bool ok = space.ratio() <= t.most_space_ratio;
  std::printf("%s: the backups of %d nights take %.2fx the game (target: at most %.2fx)\n",
              ok ? "held" : "MISSED", space.nights, space.ratio(), t.most_space_ratio);
  held = held && ok;
  if (held)
    std::printf(
        "the night: every target holds (at most %.2fx the two programs, its backups at "
        "most %.2fx the game)\n",
        t.most_ratio, t.most_space_ratio);
  return held;
}

}  // namespace vk::bench
