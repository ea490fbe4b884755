// remove() of <cstdio>, under both of its names, beside std::remove of
// <algorithm>.
#include <algorithm>
#include <cstdio>
#include <string>

void cstdioRemove(const std::string& path, std::string& text) {
  std::remove(path.c_str());  // flagged: remove() by a path
  remove("stale");  // flagged: remove() by a path
  text.erase(std::remove(text.begin(), text.end(), 'x'), text.end());
}
