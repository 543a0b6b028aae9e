#include "vkmaint/maintenance.hpp"

namespace vk::maint {

void rotate_logs(platform::file_system& fs) {
  // Neither outcome is examined: without VKLOG.DAT there is nothing to turn, and while
  // VKYLOG.DAT cannot be deleted the rename leaves both logs as they are.
  (void)fs.remove("VKYLOG.DAT");
  (void)fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT");
  (void)fs.sync_directory();
}

}  // namespace vk::maint
