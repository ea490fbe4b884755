#pragma once
// A file or an image the user adds to a message: images travel as image
// blocks of the user turn, files as paths listed under the prompt.

#include "support/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentAttachment {
  struct Image {
    std::string mediaType;  ///< "image/png" or "image/jpeg"
    std::string data;       ///< encoded bytes, as sent
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct File {
    friend bool operator==(const File&, const File&) = default;
  };
  using Kind = std::variant<Image, File>;

  Uuid id = Uuid::random();
  std::optional<std::filesystem::path> url;  ///< absent for a pasted image
  std::string name;                          ///< last path component, or "Pasted Image"
  Kind kind = File{};
  friend bool operator==(const AgentAttachment&, const AgentAttachment&) = default;

  /// Lower-case extensions that mark a file as an image.
  static const std::set<std::string, std::less<>>& imageExtensions();
  static bool hasImageExtension(const std::filesystem::path& path);
  /// The prompt with the attached files' paths listed under it.
  static std::string promptSuffix(std::string_view prompt, const std::vector<AgentAttachment>& attachments);
  /// The user's message as the transcript shows it, with the names.
  static std::string listText(std::string_view text, const std::vector<AgentAttachment>& attachments);
};

}  // namespace quarnel
