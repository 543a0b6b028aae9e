#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/cp437.hpp"
#include "lib/data_file.hpp"
#include "lib/record_json.hpp"
#include "lib/settings_file.hpp"
#include "lib/table.hpp"
#include "lib/tool_failure.hpp"
#include "records.hpp"

namespace vk::data {

namespace {

// Files of the game that hold no records, and what they hold.
const char* kind_without_records(const std::string& path) {
  const std::string base = std::filesystem::path(path).filename().string();
  for (const char* log : {"VKLOG.DAT", "VKYLOG.DAT"})
    if (same_ignoring_ascii_case(base, log)) return "a log of text lines";
  for (const char* bulletin : {"VKBULL.ANS", "VKBULL.MSG"})
    if (same_ignoring_ascii_case(base, bulletin)) return "a bulletin of text";
  return nullptr;
}

bool is_settings_file(const std::string& path) {
  return same_ignoring_ascii_case(std::filesystem::path(path).filename().string(), "VKGAME.DAT");
}

// VKGAME.DAT as one object: its values as the maintenance run reads them, each value's digits
// as they stand where they read otherwise, and the bytes after them.
int dump_settings(const std::string& path, bool several, std::ostream& out, std::ostream& err) {
  const auto [directory, name] = [&] {
    const std::filesystem::path p(path);
    return std::pair<std::string, std::string>(p.has_parent_path() ? p.parent_path().string() : ".",
                                               p.filename().string());
  }();
  const std::unique_ptr<platform::file_system> fs = open_game_directory(directory);
  {
    std::unique_ptr<platform::file> probe;
    if (const std::error_code e = fs->open(name, platform::open_mode::read, &probe))
      fail("cannot open " + path + ": " + e.message());
  }
  const settings_file settings = read_settings(*fs);
  if (!settings.values) {
    err << "vkdata: " << path << ": the maintenance run rejects it: " << settings.rejected << '\n';
    return status_problems;
  }
  json object;
  if (several) object["file"] = path;
  for (std::size_t i = 0; i < setting_names.size(); ++i) {
    const std::int16_t value = setting_value(*settings.values, i);
    object[std::string(setting_names[i])] = value;
    if (!reads_as_written(settings.written[i], value))
      object[std::string(setting_names[i]) + "_as_written"] = settings.written[i];
  }
  object["following"] = cp437_to_utf8(settings.following);
  if (settings.following_cut) object["following_cut"] = true;
  out << object.dump() << '\n';
  return status_ok;
}

}  // namespace

int dump_command(const dump_request& request, std::ostream& out, std::ostream& err) {
  // Every type is known before anything is printed.
  std::vector<const record_type*> types;
  for (const std::string& path : request.files) {
    const bool other =
        request.type.empty() && (is_settings_file(path) || kind_without_records(path));
    types.push_back(other ? nullptr : &resolve_record_type(path, request.type));
  }

  int status = status_ok;
  auto worse = [&](int s) { status = std::max(status, s); };
  const bool several = request.files.size() > 1;
  bool first = true;
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    const std::string& path = request.files[i];
    if (!types[i] && !is_settings_file(path)) {
      err << "vkdata: " << path << ": " << kind_without_records(path)
          << ", no records: passed over\n";
      continue;
    }
    try {
      if (!types[i]) {
        if (request.table) {
          err << "vkdata: " << path << ": the settings, no records: passed over (vkdata dump "
              << path << " shows them)\n";
          continue;
        }
        first = false;
        worse(dump_settings(path, several, out, err));
        continue;
      }
      const record_type& type = *types[i];
      if (request.table) {
        // Opened before the heading: a missing file is told instead.
        std::unique_ptr<file_reader> reader_once = std::make_unique<file_reader>(path);
        if (several) out << (first ? "" : "\n") << path << ":\n";
        first = false;
        const bool partial = write_table(
            type,
            [&]() -> std::unique_ptr<file_reader> {
              if (reader_once) return std::move(reader_once);
              return std::make_unique<file_reader>(path);
            },
            out);
        if (partial) worse(status_problems);
        continue;
      }
      file_reader reader(path);
      first = false;
      // A run of equal records, as a file of zeros holds, is encoded once: the lines differ
      // only in their numbers.
      std::string last_image, last_rest;
      const std::string prefix =
          several ? "{\"file\":" + json(path).dump() + ",\"record\":" : "{\"record\":";
      std::size_t number = 1;
      for (;; ++number) {
        const std::string_view image = reader.read(type.size);
        if (image.size() < type.size) {
          if (image.empty()) break;
          worse(status_problems);
          // Carried in the JSON too, so that a load gives the file back byte for byte.
          json object;
          if (several) object["file"] = path;
          object.update(partial_record_to_json(image, number));
          out << object.dump() << '\n';
          err << "vkdata: " << path << ": the last " << image.size()
              << " bytes are a partial record " << number << " (a " << type.name << " record has "
              << type.size << " bytes); the programs ignore it\n";
          break;
        }
        if (image != last_image || last_rest.empty()) {
          last_image = image;
          const std::string line = record_to_json(type, image, number).dump();
          last_rest = line.substr(line.find(','));
        }
        out << prefix << number << last_rest << '\n';
      }
    } catch (const tool_failure& failure) {
      err << "vkdata: " << failure.message << '\n';
      worse(status_error);
    }
  }
  return status;
}

namespace {

// dump's JSON Lines are what load reads back: on Windows its standard output is binary, so
// that every line ends in a line feed alone, as everywhere. Messages stay in text mode.
void binary_standard_output() {
#ifdef _WIN32
  std::fflush(stdout);
  ::_setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace

registered_command register_dump(CLI::App& app) {
  auto request = std::make_shared<dump_request>();
  CLI::App* command = add_command(
      app, "dump",
      "Prints every record of player and event files as JSON Lines: one object per record with "
      "its number, every field under its own name (texts as UTF-8) and its whole image in "
      "base64. A partial record at the end of a file is printed too, and reported. VKGAME.DAT "
      "is one object of its values as VKMAINT reads them; logs and bulletins are passed over.");
  add_texts(command, "FILE", request->files,
            "a player, event or settings file: PLAYER.DAT, VKCHAL.DAT, VKGAME.DAT, ...",
            need::required);
  add_type_option(command, request->type);
  add_flag(command, "--table", request->table,
           "an aligned table of the fields that matter instead");
  return {command, [request] {
            binary_standard_output();
            return dump_command(*request, std::cout, std::cerr);
          }};
}

}  // namespace vk::data
