#pragma once
// Toolchain archives made with the real tar, as the installer gets them
// from a release: a top folder with an executable bin/yosys that prints
// its version, and whatever a case adds or breaks.

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "packages/PackageIndex.hpp"
#include "support/Sha256.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace quarnel::test {

/// The bytes of a .tar.xz made in `work` from the folder "tree": `setup`
/// (shell commands run in "tree") shapes it, `members` lists what tar packs.
inline std::string toolchainArchive(const TempFolder& work, const std::string& setup = "",
                                    const std::string& members = "oss-cad-suite") {
  const auto tree = work.path() / "tree";
  const std::string script =
      "set -e; rm -rf '" + tree.string() + "'; mkdir -p '" + tree.string() + "/oss-cad-suite/bin'; cd '" +
      tree.string() + "'; printf '#!/bin/sh\\necho \"Yosys 0.48 (test)\"\\n' > oss-cad-suite/bin/yosys; " +
      "chmod +x oss-cad-suite/bin/yosys; " + (setup.empty() ? std::string(":") : setup) + "; tar -cJPf ../archive.tar.xz " + members;
  const auto made = runShell(script);
  if (made.status != 0) return {};
  std::ifstream file(work.path() / "archive.tar.xz", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

/// The loopback server of one archive, answering every request with
/// `reply` (its pieces, pauses) carrying the archive as it is then.
struct ArchiveServer {
  std::string archive;
  TestHTTPServer::Reply reply;
  TestHTTPServer server{[this](const TestHTTPServer::Received&) {
    auto answer = reply;
    answer.body = archive;
    return answer;
  }};
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name; }
};

inline PackageIndex::ToolchainRelease toolchainRelease(const std::string& version, const std::string& url,
                                                       const std::string& archive, std::int64_t revision = 1) {
  return {.version = version,
          .download = {url, Sha256::of(archive), std::int64_t(archive.size())},
          .tested = true,
          .revision = revision};
}

}  // namespace quarnel::test
