/*
 * Builds a preview of a file edit from a tool's JSON input and renders it as diff lines. With a
 * reader, the input is parsed into replacement steps, those steps are replayed on the file's
 * current text, and the result is either a before/after pair or a typed failure; without one, the
 * pair comes from the input's own strings. No function here writes to disk. The diff is not
 * stored: the line list and the counts each compute it again from the two texts, so they agree as
 * long as both split lines and find hunks the same way.
 */
#include "agent/EditPreview.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/LineDiff.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <span>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

using EditPreviewFailure = EditPreview::Failure;
using Result = std::expected<EditPreview, EditPreviewFailure>;

struct Replacement {
  std::string old;
  std::string replacement;
  bool all = false;
};

// A missing key and a value that is not a string both read as "", so callers cannot tell them from
// an empty string.
std::string stringOf(const JSONValue& object, std::string_view key) {
  auto member = object.member(key);
  return member ? member->stringValue().value_or("") : "";
}

Replacement replacementOf(const JSONValue& object) {
  auto all = object.member("replace_all");
  // Only a JSON boolean true counts; the kind is tested first so that boolValue is dereferenced
  // only when it holds something. The text "true" reads as false.
  return {stringOf(object, "old_string"), stringOf(object, "new_string"),
          all && all->kind() == JSONValue::Kind::boolean && *all->boolValue()};
}

// An absent "edits", or one that is not an array, gives an empty list, which make treats as a
// change of nothing.
std::vector<Replacement> replacementsOf(const JSONValue& input) {
  std::vector<Replacement> list;
  auto edits = input.member("edits");
  for (const auto& edit : edits ? edits->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{})
    list.push_back(replacementOf(edit));
  return list;
}

// Replaces step.old in the text, or fails when it is absent, empty, or found more than once
// without replace_all. Matches are collected before anything is built, so the failure can carry
// the full count and inserted text is never searched again. They do not overlap: "aa" in "aaa" is
// found once, at 0, since the search resumes at 2.
std::expected<std::string, EditPreviewFailure> replaced(const std::string& text, const Replacement& step) {
  std::vector<std::size_t> at;
  if (!step.old.empty())
    for (auto found = text.find(step.old); found != std::string::npos; found = text.find(step.old, found + step.old.size()))
      at.push_back(found);
  if (at.empty()) return std::unexpected(EditPreviewFailure{EditPreviewFailure::NotFound{step.old}});
  if (at.size() > 1 && !step.all)
    return std::unexpected(EditPreviewFailure{EditPreviewFailure::NotUnique{step.old, static_cast<std::int64_t>(at.size())}});
  std::string result;
  std::size_t from = 0;
  // Copies the stretch between matches, then the new text. With "a-b-c", "-" and "+", the matches
  // are 1 and 3, and the tail "c" is added after the loop.
  for (const auto position : at) {
    result.append(text, from, position - from).append(step.replacement);
    from = position + step.old.size();
  }
  return result.append(text, from);
}

/// Applies the steps in order, each to the result of the one before.
std::expected<std::string, EditPreviewFailure> replacedAll(std::string text, std::span<const Replacement> steps) {
  for (const auto& step : steps) {
    auto next = replaced(text, step);
    // The first step that fails ends the run, so a half-edited text never reaches the caller.
    if (!next) return next;
    text = std::move(*next);
  }
  return text;
}

// Needs `current` to hold a text whenever `after` succeeded; callers deal with a missing file
// before they come here.
Result previewOf(std::string path, const std::optional<std::string>& current, std::expected<std::string, EditPreviewFailure> after) {
  if (!after) return std::unexpected(after.error());
  return EditPreview{std::move(path), *current, std::move(*after), false};
}

// Strips marks from the end until none is left, so "\r\n" goes as a whole although it is listed as
// two marks. The multi-byte marks are compared and removed as units, which keeps the UTF-8 before
// them intact.
std::string withoutLineBreak(std::string_view line) {
  static constexpr std::string_view breaks[] = {"\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  for (bool more = true; more;) {
    more = false;
    for (auto mark : breaks)
      if (line.ends_with(mark)) {
        line.remove_suffix(mark.size());
        more = true;
      }
  }
  return std::string(line);
}

}  // namespace

std::string EditPreviewFailure::message() const {
  return std::visit(Overloaded{[](const FileMissing& c) { return fmt::format("\u201c{}\u201d doesn\u2019t exist or can\u2019t be read.", c.path); },
                               [](const NotFound&) { return std::string("The text to replace isn\u2019t in the file."); },
                               [](const NotUnique& c) {
                                 return fmt::format("The text to replace occurs {} times in the file.", c.count);
                               },
                               [](const NoPath&) { return std::string("The edit names no file."); }},
                    value);
}

const std::set<std::string, std::less<>>& EditPreview::toolNames() {
  static const std::set<std::string, std::less<>> names{"Edit", "MultiEdit", "Write"};
  return names;
}

// The outer optional says whether the tool is handled at all; a handled tool whose edit cannot be
// worked out returns a failure inside it.
std::optional<Result> EditPreview::make(std::string_view tool, const JSONValue& input, const Reader& read) {
  if (!toolNames().contains(tool)) return std::nullopt;
  const auto fields = input.objectValue();
  auto path = input.member("file_path");
  auto pathText = path ? path->stringValue() : std::nullopt;
  if (!fields || fields->empty() || !pathText || pathText->empty()) return Result(std::unexpected(EditPreviewFailure{EditPreviewFailure::NoPath{}}));
  // One read serves both sides of the preview, so before and after cannot come from different
  // states of the file.
  const auto current = read(*pathText);
  const auto missing = [&] { return Result(std::unexpected(EditPreviewFailure{EditPreviewFailure::FileMissing{*pathText}})); };
  if (tool == "Write") return EditPreview{*pathText, current.value_or(""), stringOf(input, "content"), !current};
  if (tool == "Edit") {
    const auto step = replacementOf(input);
    // An empty "old_string" for a file that cannot be read means creation. For a file that does
    // exist, the same input goes on to replaced and ends as NotFound.
    if (!current && step.old.empty()) return EditPreview{*pathText, "", step.replacement, true};
    if (!current) return missing();
    return previewOf(*pathText, current, replaced(*current, step));
  }
  const auto steps = replacementsOf(input);
  if (steps.empty()) {
    if (!current) return missing();
    return EditPreview{*pathText, *current, *current, false};
  }
  // The first step's new text becomes the whole starting content, and the remaining steps then
  // edit that. Steps ("", "a b") and ("b", "c") give a new file "a c".
  if (!current && steps.front().old.empty()) {
    auto after = replacedAll(steps.front().replacement, std::span(steps).subspan(1));
    if (!after) return Result(std::unexpected(after.error()));
    return EditPreview{*pathText, "", std::move(*after), true};
  }
  if (!current) return missing();
  return previewOf(*pathText, current, replacedAll(*current, steps));
}

// Works without touching the disk, so nothing is checked against the real file: an Edit shows just
// its two strings, and line numbers derived from them count from the start of the snippet.
std::optional<EditPreview> EditPreview::makeForApproval(std::string_view tool, const JSONValue& input) {
  auto path = input.member("file_path");
  auto pathText = path ? path->stringValue() : std::nullopt;
  if (!toolNames().contains(tool) || !input.isObject() || !pathText) return std::nullopt;
  if (tool == "Write") return EditPreview{*pathText, "", stringOf(input, "content"), true};
  if (tool == "Edit") return EditPreview{*pathText, stringOf(input, "old_string"), stringOf(input, "new_string"), false};
  std::vector<std::string> olds, news;
  for (auto& step : replacementsOf(input)) {
    olds.push_back(std::move(step.old));
    news.push_back(std::move(step.replacement));
  }
  // The steps' strings are joined by line breaks into one pair: old texts "a" and "b" become
  // "a\nb".
  return EditPreview{*pathText, fmt::format("{}", fmt::join(olds, "\n")), fmt::format("{}", fmt::join(news, "\n")),
                     false};
}

EditPreview::Reader EditPreview::fileReader(std::filesystem::path root, std::int64_t limit) {
  return [root = std::move(root), limit](std::string_view path) -> std::optional<std::string> {
    const auto file = path.starts_with('/') ? std::filesystem::path(path) : root / path;
    // Only a regular file within the limit is read; a FIFO is refused unopened.
    struct stat info {};
    const auto fd = openRegularFile(file, &info);
    std::optional<std::string> text;
    if (fd && info.st_size <= limit) {
      std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
      std::size_t done = 0;
      // read may deliver fewer bytes than asked, so it repeats until the buffer is full. n starts
      // at 1 only to enter the loop; 0 or -1 ends it, and -1 is never added to the unsigned total.
      for (ssize_t n = 1; done < bytes.size() && n > 0; done += n > 0 ? std::size_t(n) : 0)
        n = ::read(fd->get(), bytes.data() + done, bytes.size() - done);
      // A file that shrank after its size was taken gives nothing rather than a text padded with
      // zero bytes. An empty file skips the loop and gives "".
      if (done == bytes.size()) text = std::move(bytes);
    }
    return text;
  };
}

std::vector<EditPreview::Line> EditPreview::lines(std::int64_t context) const {
  const auto oldLines = LineDiff::lines(before), newLines = LineDiff::lines(after);
  const auto hunks = LineDiff::hunks(oldLines, newLines);
  // A negative context counts as 0, before the cast could turn it into a huge number.
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(context, 0));
  std::vector<Line> result;
  std::size_t oldAt = 0, newAt = 0;
  const auto contextLine = [&](std::size_t x) {
    result.push_back({Line::Context{}, std::int64_t(x + 1), std::int64_t(newAt + x - oldAt + 1), withoutLineBreak(oldLines[x])});
  };
  const auto unchangedUpTo = [&](std::size_t end, std::size_t lead, std::size_t trail) {
    const auto unchanged = end - oldAt;
    // A gap appears only if it hides at least one line. With 3 lines kept on each side, 10
    // unchanged lines give 3, a gap of 4, and 3; 6 are shown in full.
    if (lead + trail < unchanged) {
      for (std::size_t x = oldAt; x < oldAt + lead; ++x) contextLine(x);
      result.push_back({Line::Gap{std::int64_t(unchanged - lead - trail)}, {}, {}, {}});
      for (std::size_t x = end - trail; x < end; ++x) contextLine(x);
    } else {
      for (std::size_t x = oldAt; x < end; ++x) contextLine(x);
    }
  };
  for (std::size_t i = 0; i < hunks.size(); ++i) {
    const auto& hunk = hunks[i];
    // Nothing precedes the first hunk, so it gets no leading context, only the lines just above
    // it.
    unchangedUpTo(hunk.oldFrom, i == 0 ? 0 : keep, keep);
    for (auto x = hunk.oldFrom; x < hunk.oldTo; ++x)
      result.push_back({Line::Removed{}, std::int64_t(x + 1), {}, withoutLineBreak(oldLines[x])});
    for (auto y = hunk.newFrom; y < hunk.newTo; ++y)
      result.push_back({Line::Added{}, {}, std::int64_t(y + 1), withoutLineBreak(newLines[y])});
    // Moved only after the hunk's lines are out, since the context before it is numbered from the
    // previous positions.
    oldAt = hunk.oldTo;
    newAt = hunk.newTo;
  }
  // Identical texts yield no lines at all, not one large gap.
  if (!hunks.empty()) unchangedUpTo(oldLines.size(), keep, 0);
  return result;
}

// A changed line counts on both sides: one line rewritten as two gives (2, 1).
std::pair<std::int64_t, std::int64_t> EditPreview::counts() const {
  std::int64_t added = 0, removed = 0;
  for (const auto& hunk : LineDiff::hunks(LineDiff::lines(before), LineDiff::lines(after))) {
    added += std::int64_t(hunk.newTo - hunk.newFrom);
    removed += std::int64_t(hunk.oldTo - hunk.oldFrom);
  }
  return {added, removed};
}

}  // namespace quarnel
