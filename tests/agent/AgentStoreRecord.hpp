#pragma once
// The record of a working copy in the agent store, as the installer
// writes one.

#include "agent/InstalledAgent.hpp"

#include <string>

namespace quarnel::test {

inline InstalledAgent::Record agentStoreRecord(const std::string& version) {
  return {.package = "claude-code",
          .version = version,
          .host = "x86_64-unknown-linux-gnu",
          .executable = "claude",
          .sha256 = std::string(64, 'a'),
          .signingTeam = std::nullopt,
          .source = "npm:@anthropic-ai/claude-code@" + version,
          .installed = *parseWholeSecondsUTC("2026-03-01T12:00:00Z")};
}

}  // namespace quarnel::test
