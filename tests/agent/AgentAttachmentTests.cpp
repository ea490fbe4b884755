/*
 * Checks how attachments appear in the prompt and in the transcript, which extensions count as
 * images and when two attachments are equal. The helpers build a file or an image directly, so the
 * paths need not exist.
 */
#include "agent/AgentAttachment.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

AgentAttachment file(std::string path) {
  return {.url = path, .name = std::filesystem::path(path).filename().string(), .kind = AgentAttachment::File{}};
}
AgentAttachment image(std::optional<std::filesystem::path> url) {
  return {.url = url, .name = "b.png", .kind = AgentAttachment::Image{"image/png", "\x89PNG"}};
}

TEST(AgentAttachmentTest, OnlyFilesAreListedInThePrompt) {
  // An image is left out of the list even when it has a path.
  EXPECT_EQ(AgentAttachment::promptSuffix("Look", {image(std::nullopt), image("/p/b.png")}), "Look");
  EXPECT_EQ(AgentAttachment::promptSuffix("Look", {file("/p/a.v"), image("/p/b.png"), file("/p/c d.v")}),
            "Look\n\nAttached (read them with your tools):\n- /p/a.v\n- /p/c d.v");
}

TEST(AgentAttachmentTest, TheTranscriptShowsTheNamesAfterTheText) {
  const std::vector<AgentAttachment> both{file("/p/a.v"), image("/p/b.png")};
  EXPECT_EQ(AgentAttachment::listText("", both), "\U0001F4CE a.v  \U0001F4CE b.png");
  EXPECT_EQ(AgentAttachment::listText("Hi", both), "Hi\n\U0001F4CE a.v  \U0001F4CE b.png");
  EXPECT_EQ(AgentAttachment::listText("Hi", {}), "Hi");
}

TEST(AgentAttachmentTest, ImageExtensionsIgnoreCase) {
  EXPECT_EQ(AgentAttachment::imageExtensions().size(), 9u);
  EXPECT_TRUE(AgentAttachment::hasImageExtension("/x/shot.PNG"));
  EXPECT_TRUE(AgentAttachment::hasImageExtension("photo.Jpeg"));
  // "png" has no dot and "/x/.png" is a dot file, so neither has an extension.
  for (auto other : {"logo.svg", "doc.pdf", "png", "/x/.png"}) EXPECT_FALSE(AgentAttachment::hasImageExtension(other)) << other;
}

TEST(AgentAttachmentTest, AttachmentsAreTheSameOnlyWithTheSameID) {
  const auto a = file("/p/a.v");
  auto b = a;
  EXPECT_EQ(a, b);
  // Only the id changes here, so it alone makes the two differ.
  b.id = Uuid::random();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quarnel
