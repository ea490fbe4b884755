#pragma once
// The text of the file open in the editor as the workspace sees it: the
// text, whether it holds unsaved edits, and how a save or a reload from
// disk is recorded. TextEditorDocument keeps it in core; the editor view
// implements the same interface over its own storage, which must keep
// every line ending exactly as read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarnel {

class EditorDocument {
 public:
  virtual ~EditorDocument() = default;

  /// The whole text, UTF-8.
  virtual std::string text() const = 0;
  /// Advanced by every edit and by every reload from disk.
  virtual std::int64_t changeCount() const = 0;
  virtual bool isDirty() const = 0;
  /// Records a save of the text as it was at `changeCount`: clears the
  /// dirty flag only when no edit has moved the count since.
  virtual void markSaved(std::int64_t changeCount) = 0;
  /// Takes the file's new text as one undoable change of the lines that
  /// differ, then counts as saved. Not an edit: the edit callback stays quiet.
  virtual void applyFromDisk(std::string_view text) = 0;

  /// Runs after every edit made by the user.
  void setEditCallback(std::function<void()> callback) { onEdit_ = std::move(callback); }

 protected:
  void edited() const {
    if (onEdit_) onEdit_();
  }

 private:
  std::function<void()> onEdit_;
};

}  // namespace quarnel
