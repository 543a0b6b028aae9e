// A whole maintenance run over a game directory built from the input, compared with a model
// of the run written from the file formats; and, where the input asks for it, the same run
// with one operation failing or the power cut right after it, held to the rules that every
// state left behind must keep.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "records.hpp"
#include "vkmaint/checks/event_layouts.hpp"
#include "vkmaint/checks/run_rules.hpp"
#include "vkmaint/maintenance.hpp"

namespace {

using vk::fuzz::require;
using vk::fuzz::require_none;
using vk::memory::directory_state;

// Names that meet each other in other letter case, names at the length limits of the
// fields, and bytes above 0x7F.
const std::vector<std::string> name_pool{"Alaric",
                                         "alaric",
                                         "ALARIC",
                                         "Brunhild",
                                         "bRUNHILD",
                                         "Cedric",
                                         "",
                                         "\x80\x9a\xe1-Edda",
                                         std::string(41, 'x'),
                                         std::string(42, 'x'),
                                         std::string(80, 'y')};

std::string pick_name(FuzzedDataProvider& in, std::size_t longest) {
  std::string name =
      in.ConsumeBool() ? in.ConsumeRandomLengthString(longest)
                       : name_pool[in.ConsumeIntegralInRange<std::size_t>(0, name_pool.size() - 1)];
  const std::uint64_t flips = in.ConsumeIntegral<std::uint64_t>();
  for (std::size_t i = 0; i < name.size(); ++i) {
    char& c = name[i];
    if (!(flips >> (i % 64) & 1)) continue;
    c = vk::is_ascii_lower(c) ? vk::ascii_upper(c) : vk::ascii_lower(c);
  }
  if (name.size() > longest) name.resize(longest);
  return name;
}

// A small value most of the time, so that limits are met; any value now and then.
std::int16_t pick(FuzzedDataProvider& in, int lowest, int highest) {
  if (in.ConsumeBool()) return std::int16_t(in.ConsumeIntegralInRange<int>(lowest, highest));
  return in.ConsumeIntegral<std::int16_t>();
}

template <std::size_t Size>
void fill(FuzzedDataProvider& in, vk::record_image<Size>& r) {
  const std::vector<unsigned char> raw = in.ConsumeBytes<unsigned char>(Size);
  for (std::size_t i = 0; i < Size; ++i)
    r.bytes[i] = i < raw.size() ? raw[i] : (unsigned char)(i * 7 + 1);
}

template <std::size_t Size>
void put_text(vk::record_image<Size>& r, vk::text_field f, const std::string& text) {
  std::copy(text.begin(), text.end(), r.bytes.begin() + std::ptrdiff_t(f.offset));
  if (text.size() < f.width) r.bytes[f.offset + text.size()] = 0;
}

template <std::size_t Size>
std::string image(const vk::record_image<Size>& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), Size);
}

template <typename Record>
Record record_at(const std::string& file, std::size_t at) {
  Record r;
  std::copy_n(file.begin() + std::ptrdiff_t(at), Record::size, r.bytes.begin());
  return r;
}

// The text of a char[width] field: up to its terminator, or the whole field without one.
template <std::size_t Size>
std::string text_of(const vk::record_image<Size>& r, vk::text_field f) {
  const char* start = reinterpret_cast<const char*>(r.bytes.data() + f.offset);
  std::size_t length = 0;
  while (length < f.width && start[length] != '\0') ++length;
  return std::string(start, length);
}

std::string tail(FuzzedDataProvider& in, std::size_t shorter_than) {
  return in.ConsumeBool()
             ? in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, shorter_than - 1))
             : "";
}

using event_kind = vk::test::event_layout;
const auto& event_kinds = vk::test::event_layouts;

std::int16_t get16(const std::string& s, std::size_t at) {
  return std::int16_t(std::uint16_t((unsigned char)s[at] | (unsigned char)s[at + 1] << 8));
}
void set16(std::string& s, std::size_t at, std::int16_t v) {
  s[at] = char(std::uint16_t(v) & 0xFF);
  s[at + 1] = char(std::uint16_t(v) >> 8);
}

// An age of 32767 cannot be raised within its field and a counter of -32768 cannot go
// down: what becomes of them is the program's own choice, which the unit tests pin down.
std::int16_t away_from_limits(std::int16_t v) {
  return static_cast<std::int16_t>(v == 32767 ? 32766 : v == -32768 ? -32767 : v);
}

struct fuzzed_game {
  directory_state files;
  std::int16_t max_days = 0;
};

fuzzed_game build(FuzzedDataProvider& in) {
  using namespace vk;
  fuzzed_game g;
  g.max_days = pick(in, -1, 8);
  g.files["VKGAME.DAT"] = "3 30 " + std::to_string(g.max_days) + "\r\n";

  std::vector<std::string> names;
  if (in.ConsumeIntegralInRange<int>(0, 15) != 0) {
    std::string file;
    for (int n = in.ConsumeIntegralInRange<int>(0, 10); n > 0; --n) {
      player pc;
      fill(in, pc);
      names.push_back(pick_name(in, player_fields::pc_name.width));
      put_text(pc, player_fields::pc_name, names.back());
      pc.set(player_fields::last_on, away_from_limits(pick(in, -8, 3)));
      pc.set(player_fields::make_vial, pick(in, 0, 2));
      file += image(pc);
    }
    g.files["PLAYER.DAT"] = file + tail(in, record);
  }
  for (const event_kind& kind : event_kinds) {
    if (!in.ConsumeBool()) continue;
    std::string file;
    for (int n = in.ConsumeIntegralInRange<int>(0, 8); n > 0; --n) {
      std::string r = in.ConsumeBytesAsString(kind.size);
      r.resize(kind.size, '\x5a');
      if (kind.size == chal_rec) {
        challenge tc = record_at<challenge>(r, 0);
        const auto name = [&] {
          return !names.empty() && in.ConsumeBool()
                     ? names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]
                     : pick_name(in, 41);
        };
        put_text(tc, challenge_fields::er, name().substr(0, 41));
        put_text(tc, challenge_fields::ee, name().substr(0, 41));
        r = image(tc);
      }
      set16(r, kind.age_at, away_from_limits(pick(in, -2, 9)));
      file += r;
    }
    g.files[kind.file] = file + tail(in, kind.size);
  }
  if (in.ConsumeBool()) g.files["VKLOG.DAT"] = "today";
  if (in.ConsumeBool()) g.files["VKYLOG.DAT"] = "yesterday";
  return g;
}

bool names_one_of(const std::string& name, const std::vector<std::string>& dropped) {
  for (const std::string& d : dropped)
    if (vk::fault::same_name(name, d)) return true;
  return false;
}

struct model_run {
  int status = 0;
  std::string output;
  directory_state after;
  std::vector<std::string> dropped;
};

// The run as the formats describe it.
model_run model(const fuzzed_game& g) {
  using namespace vk;
  model_run m;
  m.after = g.files;
  if (!g.files.count("PLAYER.DAT")) {
    m.status = 1;
    m.output = "Error: Could not open PLAYER.DAT file.\n";
    return m;
  }
  const std::string& players = g.files.at("PLAYER.DAT");
  std::string kept;
  std::int32_t number = 0;
  for (std::size_t at = 0; at + record <= players.size(); at += record) {
    player pc = record_at<player>(players, at);
    if (pc.get(player_fields::make_vial) == 1) {
      pc.set(player_fields::vials, std::int16_t(pc.get(player_fields::vials) + 1));
      pc.set(player_fields::make_vial, std::int16_t{0});
    }
    const int last_on = pc.get(player_fields::last_on) > 0 ? 0 : pc.get(player_fields::last_on) - 1;
    if (last_on < 0 && -last_on > g.max_days) {
      m.dropped.push_back(text_of(pc, player_fields::pc_name));
      continue;
    }
    pc.set(player_fields::last_on, std::int16_t(last_on));
    pc.set(player_fields::number, ++number);
    kept += image(pc);
  }
  if (number > 0) {
    m.after["PLAYER.DAT"] = kept;
  } else {
    m.output += "There were no active players to move.\n";
    m.after.erase("PLAYER.DAT");
  }

  for (const event_kind& kind : event_kinds) {
    if (!m.after.count(kind.file)) {
      m.output += kind.none_yet;
      continue;
    }
    const std::string& old = m.after.at(kind.file);
    std::string survivors;
    for (std::size_t at = 0; at + kind.size <= old.size(); at += kind.size) {
      std::string r = old.substr(at, kind.size);
      if (kind.size == chal_rec) {
        const challenge tc = record_at<challenge>(r, 0);
        if (names_one_of(text_of(tc, challenge_fields::er), m.dropped) ||
            names_one_of(text_of(tc, challenge_fields::ee), m.dropped))
          continue;
      }
      const int age = get16(r, kind.age_at);
      if (age < 0 || age + 1 > g.max_days) continue;
      set16(r, kind.age_at, std::int16_t(age + 1));
      survivors += r;
    }
    if (survivors.empty()) {
      m.output += kind.none_left;
      m.after.erase(kind.file);
    } else {
      m.after[kind.file] = survivors;
    }
  }

  m.after.erase("VKYLOG.DAT");
  if (m.after.count("VKLOG.DAT")) {
    m.after["VKYLOG.DAT"] = m.after.at("VKLOG.DAT");
    m.after.erase("VKLOG.DAT");
  }
  return m;
}

void require_same(const directory_state& got, const directory_state& want) {
  if (got == want) return;
  for (const auto& [name, content] : want)
    if (!got.count(name) || got.at(name) != content)
      std::fprintf(stderr, "%s: %zu bytes, %zu expected\n", name.c_str(),
                   got.count(name) ? got.at(name).size() : 0, content.size());
  for (const auto& [name, content] : got)
    if (!want.count(name)) std::fprintf(stderr, "%s left behind\n", name.c_str());
  require(false, "the run leaves the files the formats describe");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int fault_mode = in.ConsumeIntegralInRange<int>(0, 2);  // none, failure, power cut
  const std::uint16_t fault_at = in.ConsumeIntegral<std::uint16_t>();
  const fuzzed_game g = build(in);
  const model_run m = model(g);

  vk::memory::memory_file_system fs(g.files);
  std::ostringstream out;
  const int status = vk::maint::run_maintenance(fs, out);
  require(status == m.status, "the exit status");
  require(out.str() == m.output, "the notices and messages");
  require_same(fs.visible(), m.after);
  if (fault_mode == 0 || m.status != 0) return 0;

  const long k = 1 + long(fault_at) % fs.operations();
  vk::memory::memory_file_system faulty(g.files);
  if (fault_mode == 1)
    faulty.fail_operation(k);
  else
    faulty.crash_after(k);
  std::ostringstream faulty_out;
  const int faulty_status = vk::maint::run_maintenance(faulty, faulty_out);
  require(faulty.fault().has_value(), "the chosen operation comes");
  const std::string context =
      (fault_mode == 1 ? "failing " : "power cut after ") + vk::memory::to_string(*faulty.fault());
  // Without a player file, the next run stops at once, as it must.
  const bool rerun_can_complete = m.after.count("PLAYER.DAT") != 0;
  if (fault_mode == 1) {
    const directory_state left = faulty.visible();
    require_none(vk::fault::old_or_new_violation(left, g.files, m.after, m.dropped), context);
    require_none(vk::fault::failed_run_violation(faulty_status, faulty_out.str(), left, m.after,
                                                 *faulty.fault()),
                 context);
    if (rerun_can_complete) require_none(vk::fault::rerun_violation(left), context);
    return 0;
  }
  for (const directory_state& device : faulty.after_power_cut()) {
    require_none(vk::fault::old_or_new_violation(device, g.files, m.after, m.dropped), context);
    if (rerun_can_complete) require_none(vk::fault::rerun_violation(device), context);
  }
  return 0;
}
