// Font ROM blocks: the default request on the first built-in font, an
// installed font drawn into a BDF file of the project, the check that
// converts the font and estimates its block RAMs off the main thread, and
// the block added (a built-in font copied in first), reopened or removed.

#include "generation/fonts/FontText.hpp"
#include "generation/fonts/SystemFontRenderer.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <set>

namespace quarnel {

FontROMRequest WorkspaceModel::newFontROMRequest() const {
  FontROMRequest request;
  request.name = uniqueROMName("font");
  // Needs at least one built-in font, as front() on an empty list is undefined.
  request.source = BundledFont::all().front().sourcePath();
  return request;
}

// Returns a font only while it must still come from the application. An empty answer has two
// meanings: the source isn't a built-in path, or the project already holds a file there.
// addFontROM relies on the second to leave an existing copy alone.
std::optional<BundledFont> WorkspaceModel::builtinFontForSource(std::string_view source) const {
  for (const auto& font : BundledFont::all()) {
    if (source != font.sourcePath()) continue;
    std::error_code error;
    // The project's copy, once there, is the font.
    if (std::filesystem::exists(rootURL / font.sourcePath(), error)) return std::nullopt;
    return font;
  }
  return std::nullopt;
}

// For a set other than custom, the characters of both CP437 and Latin-1 are drawn, so the BDF file
// serves a request for either set without being drawn again. A custom request gets just its own
// characters.
std::vector<char32_t> WorkspaceModel::renderedCodes(const FontROMRequest& request) {
  std::vector<std::optional<char32_t>> codes;
  if (request.characters == FontROMRequest::Characters::custom) {
    codes = request.characterCodes();
  } else {
    FontROMRequest cp437 = request, latin1 = request;
    cp437.characters = FontROMRequest::Characters::cp437;
    latin1.characters = FontROMRequest::Characters::latin1;
    codes = cp437.characterCodes();
    const auto more = latin1.characterCodes();
    codes.insert(codes.end(), more.begin(), more.end());
  }
  std::vector<char32_t> unique;
  std::set<char32_t> seen;
  // Empty slots are skipped and a repeated code keeps its first place: A, none, B, A becomes A, B.
  // CP437 and Latin-1 share many characters, so repeats are the normal case here.
  for (const auto& code : codes)
    if (code && seen.insert(*code).second) unique.push_back(*code);
  return unique;
}

// Returns the path relative to the project, the form a request's source takes. The file name comes
// from family and size alone, so drawing the same pair again with other characters or another cell
// goes to the same path.
std::expected<std::string, std::string> WorkspaceModel::renderSystemFont(std::string_view family, std::int64_t size,
                                                                         const FontROMRequest& request,
                                                                         std::optional<KeptCell> cell) {
  const std::string relative = "assets/fonts/" + SystemFontRenderer::fileStem(family) + "-" + std::to_string(size) + ".bdf";
  const auto path = safeJoin(rootURL, relative);
  if (!path) return std::unexpected(path.error().message());
  // Stays empty when no cell is to be kept, and the renderer is then given no cell to fit.
  std::optional<SystemFontRenderer::Cell> fitted;
  if (cell) fitted = SystemFontRenderer::fitCell(family, size, cell->first, cell->second);
  const auto text = SystemFontRenderer::renderBDF(family, size, renderedCodes(request), fitted);
  if (auto written = GeneratedBlock::write(*path, text); !written) return std::unexpected(written.error());
  return relative;
}

// Without a project done is called at once, before this returns; otherwise it is called after the
// background job. Both answers carry a fresh check ID.
void WorkspaceModel::checkFontROM(const FontROMRequest& request, std::function<void(FontCheck)> done) {
  if (!project.get()) {
    return done(FontCheck{{}, std::unexpected(FontConverter::Problem{FontConverter::Problem::Unreadable{
                                  std::string(noProjectOpenText)}}),
                          std::nullopt, nextCheckID()});
  }
  auto settings = runYosysEstimate();
  // A built-in font the project has no copy of yet is read from the application.
  auto read = request;
  if (const auto builtin = builtinFontForSource(request.source))
    if (const auto file = builtin->url(resourcesFolder())) read.source = file->string();
  inBackground(
      [request, read, settings = std::move(settings), root = rootURL](std::stop_token stop) {
        FontCheck check{request.issues(), std::nullopt, std::nullopt, nextCheckID()};
        // A request with issues isn't converted: contents and estimate stay unset, which differs
        // from a conversion that was tried and failed.
        if (!check.issues.empty()) return check;
        check.contents = FontConverter::convert(read, root);
        // Contents is an optional holding an expected. The optional was set on the line above, so
        // this tests the conversion itself; on failure its reason travels in the check and no
        // estimate is made.
        if (!*check.contents) return check;
        const auto& contents = **check.contents;
        // The module text loads its glyphs by the name "glyphs.hex", so the key of the second file
        // must stay the same as the name passed to moduleText.
        std::map<std::string, std::string> files{
            {"font.v", FontROMGenerator::moduleText(request, contents.cellWidth, contents.cellHeight,
                                                    contents.firstCode, contents.count, "glyphs.hex")},
            {"glyphs.hex", MemoryInitFile::hexWords(contents.rows, contents.cellWidth)}};
        // The ROM is one memory, a glyph row per word: 4096 rows of a font 8 pixels wide give the
        // shape {8, 4096}.
        check.estimate = blockRAMEstimate(settings, {{contents.cellWidth, std::int64_t(contents.rows.size())}},
                                          std::move(files), request.name, true, stop);
        return check;
      },
      [done = std::move(done)](WorkspaceModel&, FontCheck check) { done(std::move(check)); });
}

void WorkspaceModel::addFontROM(const FontROMRequest& request,
                                std::function<void(std::optional<FontROMGenerator::AddFailure>)> done) {
  using Failure = FontROMGenerator::AddFailure;
  const auto& open = project.get();
  if (!open) return done(Failure{Failure::Write{std::string(noProjectOpenText)}});
  flushAutosave();
  // The font is copied in before the generator runs, because the request names a path inside the
  // project. A failed copy ends here, with the project not yet changed by the generator.
  if (const auto builtin = builtinFontForSource(request.source))
    if (auto copied = builtin->copyIntoProject(rootURL, resourcesFolder()); !copied)
      return done(Failure{Failure::Write{copied.error().message()}});
  auto added = FontROMGenerator::add(request, *open, designModuleNames());
  if (!added) return done(added.error());
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void WorkspaceModel::editGeneratedFontROM(std::string_view name) { setEditor(fontEditor, &Project::fonts, name); }

void WorkspaceModel::removeFontROM(std::string_view name, BlockDone done) {
  const auto& open = project.get();
  if (!open) return done(std::nullopt);
  auto removed = FontROMGenerator::remove(name, *open);
  // A removal has no font source to speak of, so an empty one is passed for the message.
  if (!removed) return done(fontWriteProblem(removed.error(), name, ""));
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string WorkspaceModel::fontWriteProblem(const FontROMGenerator::AddFailure& failure, std::string_view name,
                                             std::string_view source) {
  using F = FontROMGenerator::AddFailure;
  // The last branch takes whatever the three tests above don't and reads its error field. A new
  // kind of failure without that field stops the build here and needs a branch of its own.
  return std::visit(
      [&](const auto& reason) -> std::string {
        using T = std::decay_t<decltype(reason)>;
        if constexpr (std::is_same_v<T, F::InvalidName>)
          return "“" + reason.name +
                 "” can't be the font's module name: use letters, digits and _, no Verilog keyword, and a name no "
                 "other module has.";
        else if constexpr (std::is_same_v<T, F::Issue>) return FontText::issueText(reason.issue);
        else if constexpr (std::is_same_v<T, F::Contents>) return FontText::failureText(name, source, reason.problem);
        else return "The font couldn't be written: " + reason.error;
      },
      failure.value);
}

}  // namespace quarnel
