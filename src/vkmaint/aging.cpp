#include "vkmaint/maintenance.hpp"

namespace vk::maint {

void age_event_files(platform::file_system&, std::ostream&, const game_settings&) {}

}  // namespace vk::maint
