// rename(2) in a return, and a member of ours of that name.
#include <cstdio>
#include <string>

struct Links {
  int rename(const std::string& name);
};

int returnRename(const char* from, const char* to) {
  return ::rename(from, to);  // flagged: rename() by a path
}

int renameLink(Links& links) {
  return links.rename("x");
}
