#include "table.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cp437.hpp"
#include "record_fields.hpp"
#include "records.hpp"

namespace vk::data {
namespace {

// The class codes the bulletin prints by name; any other as its number.
std::string class_text(std::int64_t code) {
  const std::string_view name = class_name(code);
  return name.empty() ? std::to_string(code) : std::string(name);
}

// Characters on screen: code page 437 gives one per character.
std::size_t screen_width(const std::string& utf8) {
  return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

struct column {
  std::string heading;
  bool right_aligned;
  std::vector<std::string> cells;
};

}  // namespace

void write_table(const record_file& file, std::ostream& out) {
  const record_type& type = *file.type;
  std::vector<column> columns{{"#", true, {}}};
  std::vector<const field*> fields;
  for (const std::string_view name : type.table_columns) {
    const field* f = find_field(type, name);
    fields.push_back(f);
    columns.push_back({std::string(name), f->type != field_type::text && name != "class", {}});
  }
  for (std::size_t k = 0; k < file.whole_records(); ++k) {
    const std::string_view image = file.record(k);
    columns[0].cells.push_back(std::to_string(k + 1));
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const field& f = *fields[c];
      std::string cell;
      if (f.type == field_type::text)
        cell = cp437_to_printable(text_bytes(f, image));
      else if (f.name == "class")
        cell = class_text(integer_value(f, image));
      else
        cell = std::to_string(integer_value(f, image));
      columns[c + 1].cells.push_back(std::move(cell));
    }
  }

  std::vector<std::size_t> widths;
  for (const column& c : columns) {
    std::size_t w = screen_width(c.heading);
    for (const std::string& cell : c.cells) w = std::max(w, screen_width(cell));
    widths.push_back(w);
  }
  auto write_line = [&](auto cell_of) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string cell = cell_of(columns[c]);
      const std::string fill(widths[c] - screen_width(cell), ' ');
      if (c > 0) line += "  ";
      line += columns[c].right_aligned ? fill + cell : cell + fill;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  write_line([](const column& c) { return c.heading; });
  for (std::size_t k = 0; k < file.whole_records(); ++k)
    write_line([k](const column& c) { return c.cells[k]; });
  if (!file.tail().empty())
    out << "(and " << file.tail().size() << " bytes of a partial record "
        << file.whole_records() + 1 << ", which the programs ignore)\n";
}

}  // namespace vk::data
