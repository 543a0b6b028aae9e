#include "lib/table.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/cp437.hpp"
#include "lib/record_fields.hpp"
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
  std::size_t width;
};

}  // namespace

bool write_table(const record_type& type, const std::function<std::unique_ptr<file_reader>()>& open,
                 std::ostream& out) {
  std::vector<column> columns{{"#", true, 1}};
  std::vector<const field*> fields;
  for (const std::string_view name : type.table_columns) {
    const field* f = find_field(type, name);
    fields.push_back(f);
    columns.push_back({std::string(name), f->type != field_type::text && name != "class",
                       screen_width(std::string(name))});
  }
  auto cells_of = [&](std::string_view image, std::size_t number, std::vector<std::string>* cells) {
    cells->clear();
    cells->push_back(std::to_string(number));
    for (const field* f : fields) {
      if (f->type == field_type::text)
        cells->push_back(cp437_to_printable(text_bytes(*f, image)));
      else if (f->name == "class")
        cells->push_back(class_text(integer_value(*f, image)));
      else
        cells->push_back(std::to_string(integer_value(*f, image)));
    }
  };

  // The widths, and how many whole records there are to show.
  std::vector<std::string> cells;
  std::size_t records = 0, tail = 0;
  {
    const std::unique_ptr<file_reader> reader = open();
    for (;;) {
      const std::string_view image = reader->read(type.size);
      if (image.size() < type.size) {
        tail = image.size();
        break;
      }
      cells_of(image, ++records, &cells);
      for (std::size_t c = 0; c < columns.size(); ++c)
        columns[c].width = std::max(columns[c].width, screen_width(cells[c]));
    }
  }
  auto write_line = [&](const std::vector<std::string>& line_cells) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string& cell = line_cells[c];
      const std::string fill(columns[c].width - std::min(columns[c].width, screen_width(cell)),
                             ' ');
      if (c > 0) line += "  ";
      line += columns[c].right_aligned ? fill + cell : cell + fill;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  std::vector<std::string> headings;
  headings.reserve(columns.size());
  for (const column& c : columns) headings.push_back(c.heading);
  write_line(headings);
  if (records > 0) {
    const std::unique_ptr<file_reader> reader = open();
    for (std::size_t k = 1; k <= records; ++k) {
      const std::string_view image = reader->read(type.size);
      if (image.size() < type.size) break;  // cut short meanwhile
      cells_of(image, k, &cells);
      write_line(cells);
    }
  }
  if (tail > 0)
    out << "(and " << tail << " bytes of a partial record " << records + 1
        << ", which the programs ignore)\n";
  return tail > 0;
}

}  // namespace vk::data
