#pragma once
// A project on disk for the tests of the generators that add files to it.

#include "common/TestSupport.hpp"
#include "project/ProjectFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quarnel::test {

/// A saved project "p.quarnel" of the family in a temporary folder.
struct ProjectOnDisk {
  TempFolder folder;
  ProjectFile file;

  explicit ProjectOnDisk(std::string family = "ice40", std::string device = "up5k") {
    Project project;
    project.name = "p";
    project.target = DeviceTarget{std::move(family), std::move(device), std::nullopt, std::nullopt};
    auto saved = ProjectFile::save(project, folder.path() / "p.quarnel");
    EXPECT_TRUE(saved);
    if (saved) file = *saved;
  }

  std::string projectText() const { return folder.read("p.quarnel"); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(folder.path() / relative); }
};

}  // namespace quarnel::test
