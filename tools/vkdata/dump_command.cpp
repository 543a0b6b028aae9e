/*
 * Prints record files as tables or as JSON, one object to a line. The type of each file is settled
 * first, from the request or the file's name; then the files are read and printed one by one, so a
 * file that cannot be read stops the run after the earlier ones are out.
 */
#include "commands.hpp"
#include "data_file.hpp"
#include "record_json.hpp"
#include "table.hpp"
#include "tool_failure.hpp"

namespace vk::data {

const record_type& resolve_record_type(const std::string& path, const std::string& type_name) {
  if (!type_name.empty()) {
    // A type given by name wins over the file's name, and an unknown one fails rather than falling
    // back to it.
    if (const record_type* t = find_record_type(type_name)) return *t;
    fail("no record type " + type_name + ": the types are " + record_type_names());
  }
  if (const record_type* t = record_type_of_file(path)) return *t;
  fail("cannot tell from its name what " + path + " holds: name its records with --type (" +
       record_type_names() + ")");
}

int dump_command(const dump_request& request, std::ostream& out, std::ostream& err) {
  // Every type is known before anything is printed.
  std::vector<const record_type*> types;
  for (const std::string& path : request.files)
    types.push_back(&resolve_record_type(path, request.type));

  int status = status_ok;
  const bool several = request.files.size() > 1;
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    const std::string& path = request.files[i];
    const record_file file{types[i], read_whole_file(path)};
    if (request.table) {
      if (several) out << (i > 0 ? "\n" : "") << path << ":\n";
      write_table(file, out);
    } else {
      // Records count from 0 here but are numbered from 1 in the output.
      for (std::size_t k = 0; k < file.whole_records(); ++k) {
        json object;
        if (several) object["file"] = path;
        object.update(record_to_json(*file.type, file.record(k), k + 1));
        out << object.dump() << '\n';
      }
    }
    // With records of 100 bytes, a file of 250 has 2 whole records and a tail of 50 bytes,
    // reported as partial record 3. The status stays at status_problems while the remaining files
    // are still dumped.
    if (!file.tail().empty()) {
      status = status_problems;
      if (request.table) continue;  // the table says so itself
      // Carried in the JSON too, so that a load gives the file back byte for byte.
      json object;
      if (several) object["file"] = path;
      object.update(partial_record_to_json(file.tail(), file.whole_records() + 1));
      out << object.dump() << '\n';
      // The warning goes to err, so that out holds nothing but JSON lines.
      err << "vkdata: " << path << ": the last " << file.tail().size()
          << " bytes are a partial record " << file.whole_records() + 1 << " (a " << file.type->name
          << " record has " << file.type->size << " bytes); the programs ignore it\n";
    }
  }
  return status;
}

}  // namespace vk::data
