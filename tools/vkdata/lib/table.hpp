// The records of a file as an aligned table of the fields a sysop looks at first.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "lib/data_file.hpp"

namespace vk::data {

// Reads the file twice through the readers `open` gives, first for the widths of the columns,
// then for the rows, so that memory is bounded by the record and not by the file. Returns
// whether the file ends in a partial record.
bool write_table(const record_type& type, const std::function<std::unique_ptr<file_reader>()>& open,
                 std::ostream& out);

}  // namespace vk::data
