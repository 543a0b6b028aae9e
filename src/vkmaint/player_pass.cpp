#include "vkmaint/maintenance.hpp"

namespace vk::maint {

void player_pass(platform::file_system&, std::ostream&, const game_settings&) {}

}  // namespace vk::maint
