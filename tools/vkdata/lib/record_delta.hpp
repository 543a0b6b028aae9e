// A data file kept as what changed since an earlier copy of it: a night ages every record by a
// day and drops some, so tonight's file is last night's records, most with a byte or two
// changed, some gone, new ones at the end. Stored so, a backup of a night takes a few bytes a
// record instead of the record.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vk::data {

// The days field of a record, which changes every night: records are matched without it.
struct record_shape {
  std::size_t size = 0;     // of one record
  std::size_t days_at = 0;  // where its two bytes of days stand
};

// `now` written as its changes against `base`, both files of records of `shape`: runs of base
// records, base records with some bytes changed, and bytes of their own (new records, a partial
// last record). None when that takes more than `most` bytes, or when `shape` has no records:
// the file is then better kept whole.
std::optional<std::vector<unsigned char>> encode_changes(std::span<const unsigned char> base,
                                                         std::span<const unsigned char> now,
                                                         record_shape shape, std::size_t most);

// The file the changes `changes` make of `base`, or none (with why in *why) when they are no
// changes encode_changes wrote against a file of base's size: damaged, cut short, or meant for
// another base.
std::optional<std::vector<unsigned char>> apply_changes(std::span<const unsigned char> base,
                                                        std::span<const unsigned char> changes,
                                                        std::string* why);

}  // namespace vk::data
