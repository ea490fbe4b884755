/*
 * Recognises images by their file extension and builds two texts from a message and its
 * attachments: the prompt with file paths, and the transcript's version with names. Both return
 * the message unchanged when they have nothing to list.
 */
#include "agent/AgentAttachment.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quarnel {

const std::set<std::string, std::less<>>& AgentAttachment::imageExtensions() {
  static const std::set<std::string, std::less<>> extensions{"png",  "jpg", "jpeg", "gif", "webp",
                                                             "heic", "tiff", "tif",  "bmp"};
  return extensions;
}

bool AgentAttachment::hasImageExtension(const std::filesystem::path& path) {
  auto extension = path.extension().string();
  if (extension.empty()) return false;
  // The extension comes with its dot, so ".JPG" becomes "JPG" here and "jpg" below. A file named
  // just ".png" has no extension by the path rules and was turned away above.
  extension.erase(0, 1);
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return imageExtensions().contains(extension);
}

std::string AgentAttachment::promptSuffix(std::string_view prompt, const std::vector<AgentAttachment>& attachments) {
  std::vector<std::string> lines;
  for (const auto& attachment : attachments)
    if (std::holds_alternative<File>(attachment.kind) && attachment.url) lines.push_back("- " + attachment.url->string());
  // A message with images alone gets no heading, as only files with a path make a line.
  if (lines.empty()) return std::string(prompt);
  return fmt::format("{}\n\nAttached (read them with your tools):\n{}", prompt, fmt::join(lines, "\n"));
}

std::string AgentAttachment::listText(std::string_view text, const std::vector<AgentAttachment>& attachments) {
  if (attachments.empty()) return std::string(text);
  std::vector<std::string> items;
  for (const auto& attachment : attachments) items.push_back("\U0001F4CE " + attachment.name);
  const auto joined = fmt::format("{}", fmt::join(items, "  "));
  // Without a text the names stand alone, with no line feed before them.
  return text.empty() ? joined : fmt::format("{}\n{}", text, joined);
}

}  // namespace quarnel
