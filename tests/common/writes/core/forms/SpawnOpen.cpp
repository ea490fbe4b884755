// A child's descriptor opened by a path for writing, beside one read and
// the null device.
#include <fcntl.h>
#include <spawn.h>

void spawnOpen(posix_spawn_file_actions_t* actions, const char* path) {
  posix_spawn_file_actions_addopen(actions, 1, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);  // flagged: addopen
  posix_spawn_file_actions_addopen(actions, 0, path, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
}
