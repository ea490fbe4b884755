// Each line below writes beneath a project by its path: check-writes names every one.
#include <fstream>

void writes(const std::filesystem::path& project) {
  std::ofstream log(project / "build/log.txt");
  std::filesystem::remove_all(project / ".quarnel/checkpoints/objects");
  const int fd = ::open((project / "sessions.json").c_str(), O_WRONLY | O_CREAT, 0600);
  rename("a", "b");
  ::mkdtemp(pattern.data());
  (void)writeFileAtomically(project / "x", "y");
  const int folder = ::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::unlinkat(AT_FDCWD, "z", 0);
}
