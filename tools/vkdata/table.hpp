// The records of a file as an aligned table of the fields a sysop looks at first.
#pragma once

#include <ostream>

#include "data_file.hpp"

namespace vk::data {

void write_table(const record_file& file, std::ostream& out);

}  // namespace vk::data
