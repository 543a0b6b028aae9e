// A backup's changes of a data file, from any bytes: read as changes against any base, they
// make a file or say why not, never reaching outside either; and any file written as its
// changes against any base is given back byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "lib/record_delta.hpp"

using vk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 3) return 0;
  // The first byte tells where the base ends, the second the records' shape.
  const std::span<const unsigned char> rest(data + 2, size - 2);
  const std::size_t split = rest.size() * data[0] / 256;
  const std::span<const unsigned char> base = rest.first(split), other = rest.subspan(split);
  const std::size_t record = 2 + data[1] % 40;
  const vk::data::record_shape shape{record, data[1] / 40 % (record - 1)};

  std::string why;
  if (const auto made = vk::data::apply_changes(base, other, &why))
    require(made->size() <= base.size() + other.size(), "a file larger than what it is made of");
  else
    require(!why.empty(), "changes refused without a reason");

  const auto changes = vk::data::encode_changes(base, other, shape, SIZE_MAX);
  require(changes.has_value(), "no changes written without a limit");
  const auto back = vk::data::apply_changes(base, *changes, &why);
  require(back.has_value(), "written changes refused");
  require(std::vector<unsigned char>(other.begin(), other.end()) == *back,
          "written changes give another file");
  return 0;
}
