// Nothing here writes by a path: check-writes names nothing of this file.
// std::ofstream in a comment, fs::remove_all(project) too.
#include <fstream>

struct Links {
  MPSSELink& link();
  void rename(std::string name);
};

void reads(Links& links, const FolderBoundary& boundary, int objects) {
  const char* text = "fs::remove(project); ::unlink(x)";
  std::ifstream in("a");
  links.link();
  link(1, 2, 3);
  boundary.writeFile("build/x", "y");
  boundary.removeAll(".quarnel/checkpoints/objects");
  ::unlinkat(objects, "stale", 0);
  ::openat(objects, "name", O_WRONLY | O_CREAT | O_EXCL, 0600);
  painter.save();
  const auto kept = std::remove(list.begin(), list.end(), 3);
  JTAGScanFailure::link("closed");
}
