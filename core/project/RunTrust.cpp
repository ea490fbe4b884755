#include "project/RunTrust.hpp"

namespace quarnel {

WriteWall::Trusted RunTrust::judge(const std::filesystem::path& projectFile, const Project& project,
                                   const std::vector<ProjectTrust::Setting>& untrusted) {
  if (!untrusted.empty() || ProjectTrust::settingsNeedingTrust(projectFile, project).empty())
    return WriteWall::Trusted::no;
  return WriteWall::Trusted::yes;
}

}  // namespace quarnel
