#pragma once
// The core's editor document over a TextDocument, so that line endings are
// kept exactly; used where no editor view exists (agent tools, tests).

#include "support/TextDocument.hpp"
#include "workspace/EditorDocument.hpp"

namespace quarnel {

class TextEditorDocument final : public EditorDocument {
 public:
  explicit TextEditorDocument(std::string_view text) : document_(TextDocument::fromUtf8(text)) {}

  std::string text() const override { return document_.utf8(); }
  std::int64_t changeCount() const override { return changeCount_; }
  bool isDirty() const override { return dirty_; }
  void markSaved(std::int64_t changeCount) override;
  void applyFromDisk(std::string_view text) override;

  /// An edit by the user: replaces the UTF-16 code units [from, from + count).
  void replace(std::int64_t from, std::int64_t count, std::u16string_view with);
  const TextDocument& document() const { return document_; }

 private:
  TextDocument document_;
  std::int64_t changeCount_ = 0;
  bool dirty_ = false;
};

}  // namespace quarnel
