// Image and font ROM blocks: names taken from picture files and kept
// apart between the two kinds, the image sheet opened for a picture of the
// project (one under build/ imported first), the default font request on
// the first built-in font, an installed font drawn into a BDF file of the
// project, the checks that decode and convert off the main thread with
// their block-RAM estimates, and the blocks added (a built-in font copied
// in first) or removed.

#include "workspace/ROMsModel.hpp"

#include "design/ModuleName.hpp"
#include "generation/fonts/FontText.hpp"
#include "generation/fonts/SystemFontRenderer.hpp"
#include "generation/images/ImageText.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/UserFolders.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <set>

namespace quarnel {

ROMsModel::ROMsModel(WorkspaceContext& context, GeneratedBlocksModel& blocks) : context_(context), blocks_(blocks) {}

// Entries are lower case and carry no dot, and the set matches exactly, so a caller has to lower
// an extension and strip its dot before looking it up. The set is built on the first call and the
// reference stays valid from then on.
const std::set<std::string>& ROMsModel::imageFileExtensions() {
  static const std::set<std::string> extensions{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "webp"};
  return extensions;
}

// Runs of anything but ASCII letters and digits become a single underscore, and none is left at
// either end: "My Logo (2)" gives my_logo_2. A name with nothing usable becomes image, and a
// leading digit gets a prefix, so "8ball" gives image_8ball.
std::string ROMsModel::moduleNameFromFile(std::string_view baseName) {
  std::string name;
  bool gap = false;
  for (const char c : asciiLower(baseName)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) {
      // The underscore is only noted here and written when the next plain character comes, which
      // is why trailing separators leave no trace. Leading ones are dropped because the name is
      // still empty.
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  if (name.empty()) return "image";
  return name.front() >= '0' && name.front() <= '9' ? "image_" + name : name;
}

// Image and font ROMs share one set of taken names, so neither kind can be offered a name the
// other already uses.
std::string ROMsModel::uniqueROMName(std::string_view base) const {
  auto taken = blocks_.takenNames(&Project::images);
  for (const auto& name : blocks_.takenNames(&Project::fonts)) taken.insert(name);
  std::string name(base);
  // The prefix helps a base that is refused only as a whole word or for its first character. If
  // the prefixed name is refused as well, the plain word image is the last resort, and uniqueness
  // is settled after that.
  if (!isValidModuleName(name)) name = "image_" + name;
  if (!isValidModuleName(name)) name = "image";
  return GeneratedBlockFiles::uniqueName(name, taken);
}

// Only the stem of the source goes into the name, so assets/My Logo.png asks for my_logo; an empty
// source asks for image. Nothing is added to the project here.
ImageROMRequest ROMsModel::newImageROMRequest(std::string_view source, ImageROMRequest::PixelFormat format) const {
  ImageROMRequest request;
  request.name =
      uniqueROMName(source.empty() ? "image" : moduleNameFromFile(std::filesystem::path(source).stem().string()));
  request.source = std::string(source);
  request.format = format;
  // One clock more than ROMs made before it, so that many block RAMs meet the clock.
  request.paletteRegister = true;
  return request;
}

// Opens the image editor on a new request and adds no ROM itself. A file outside the project, or
// one that isn't a PNG, opens it with an empty source. For a picture under build/ the editor opens
// only after the import ends, and if that fails it opens on the path in build/.
void ROMsModel::addImageROMForFile(const std::filesystem::path& file) {
  const auto relative = context_.projectRelativePath(file);
  const auto open = [this](std::string source) {
    blocks_.imageEditor.set(newImageROMRequest(source, ImageROMRequest::PixelFormat::palette4));
  };
  if (!relative || asciiLower(file.extension().string()) != ".png") return open("");
  // The slash belongs to the prefix: without it a folder such as builder/ would be taken for
  // build/ and its pictures imported needlessly.
  if (*relative != "build" && !relative->starts_with("build/")) return open(*relative);
  // build/ isn't kept: the ROM takes a copy in assets/images/.
  importPicture(file, [open, fallback = *relative](auto outcome) { open(outcome ? outcome->path() : fallback); });
}

void ROMsModel::importPicture(const std::filesystem::path& file, ImportDone done) {
  // The work gets its own copies of the path and the root and a shared hold on the reader, so it
  // doesn't reach into the model while it runs.
  context_.inBackground([file, root = context_.rootURL, reader = context_.services().pictureReader](
                            std::stop_token) { return ImageImport::importImage(file, root, reader.get()); },
                        [this, done = std::move(done)](auto outcome) {
                          // An InPlace outcome leaves the file tree as it was, so only the other
                          // successes reload it. The reload is asked for before done runs, and the
                          // outcome is moved away only after this test.
                          if (outcome && !std::holds_alternative<ImageImport::Outcome::InPlace>(outcome->value))
                            context_.reloadTree();
                          done(std::move(outcome));
                        });
}

std::shared_ptr<const ImageImport::PictureReader> ROMsModel::pictureReader() const {
  return context_.services().pictureReader;
}

// Sources are compared as text with the file's project-relative path. No open project, no image
// list, or a file outside the project gives an empty result.
std::vector<ImageROMRequest> ROMsModel::imageROMsUsingFile(const std::filesystem::path& file) const {
  const auto relative = context_.projectRelativePath(file);
  const auto& open = context_.project.get();
  if (!relative || !open || !open->project.images) return {};
  std::vector<ImageROMRequest> found;
  for (const auto& request : *open->project.images)
    if (request.source == *relative) found.push_back(request);
  return found;
}

// The result fills up in stages, and an early return leaves the later fields empty: issues,
// original picture, contents, preview, estimate. Unset contents mean no conversion was tried,
// while an error in them says why decoding, preparing or converting failed. Without an open
// project done is called before this returns.
void ROMsModel::checkImageROM(const ImageROMRequest& request, std::function<void(ImageCheck)> done,
                              std::optional<RGBAImage> picture) {
  if (!context_.project.get()) {
    ImageCheck check;
    check.contents = std::unexpected(
        ImageConverter::Problem{ImageConverter::Problem::Unreadable{std::string(WorkspaceContext::noProjectOpenText)}});
    check.id = GeneratedBlocksModel::nextCheckID();
    return done(std::move(check));
  }
  // The estimate settings are fetched before the work is queued and moved into it, so the
  // background step doesn't have to ask the blocks model for them.
  auto settings = blocks_.runYosysEstimate();
  context_.inBackground(
      [request, settings = std::move(settings), root = context_.rootURL,
       picture = std::move(picture)](std::stop_token stop) {
        ImageCheck check;
        check.id = GeneratedBlocksModel::nextCheckID();
        check.issues = request.issues();
        // A blank source, spaces and line breaks included, has nothing to decode, so the issues
        // alone are the answer.
        if (std::string_view(request.source).find_first_not_of(" \t\r\n") == std::string_view::npos) return check;
        // A picture handed in by the caller replaces decoding the source again.
        auto original = picture ? std::expected<RGBAImage, ImageConverter::Problem>(*picture)
                                : ImageConverter::decode(request, root);
        if (!original) {
          check.contents = std::unexpected(original.error());
          return check;
        }
        // Kept before the issues are judged, so a request with wrong settings still returns its
        // original picture.
        check.original = std::move(*original);
        // This is also true for an empty list, so a request without issues goes on. Any other kind
        // of issue stops the check before the conversion, which would otherwise run on settings
        // already found wrong.
        const bool onlyNoSource = std::ranges::all_of(check.issues, [](const auto& issue) {
          return std::holds_alternative<ImageROMRequest::Issue::NoSource>(issue.value);
        });
        if (!onlyNoSource) return check;
        // The picture is cut and scaled once, for the words and the preview.
        auto prepared = ImageConverter::prepare(*check.original, request);
        if (!prepared) {
          check.contents = std::unexpected(prepared.error());
          return check;
        }
        check.contents = ImageConverter::convertPrepared(*prepared, request);
        // The outer optional was just set, so this tests the inner result: a failed conversion
        // returns with its problem and has no preview or estimate.
        if (!*check.contents) return check;
        const auto& contents = **check.contents;
        check.preview = ImageConverter::preview(contents, request);
        check.prepared = std::move(*prepared);
        // Each shape is a word width in bits and a number of words. The pixel words are always
        // there; a tile map adds a second memory.
        std::vector<GeneratedBlocksModel::Shape> shapes{{contents.wordBits, std::int64_t(contents.words.size())}};
        if (contents.map) {
          // Finds the bits needed to number every tile, with at least one. For 5 tiles, 2 and 4
          // are too few and 8 is enough, so the map's words are 3 bits wide; a single tile still
          // takes 1 bit.
          std::int64_t bits = 1;
          while ((std::int64_t(1) << bits) < contents.tileCount) ++bits;
          shapes.emplace_back(bits, std::int64_t(contents.map->size()));
        }
        // The same names go to the memory files and to the module text, so the files the module
        // refers to are the ones handed to the estimate.
        const ImageROMGenerator::HexPaths names{"pixels.hex", "palette.hex", "map.hex"};
        auto files = ImageROMGenerator::memoryFiles(contents, names);
        files["image.v"] = ImageROMGenerator::moduleText(request, contents, names);
        // The stop token is passed on so that a check no longer wanted can also end its estimate.
        check.estimate =
            GeneratedBlocksModel::blockRAMEstimate(settings, shapes, std::move(files), request.name, true, stop);
        return check;
      },
      [done = std::move(done)](ImageCheck check) { done(std::move(check)); });
}

// An empty optional passed to done means success, and it comes only after the blocks have been
// reloaded. A failure is reported at once, without a reload.
void ROMsModel::addImageROM(const ImageROMRequest& request,
                            std::function<void(std::optional<ImageROMGenerator::AddFailure>)> done) {
  using Failure = ImageROMGenerator::AddFailure;
  const auto& open = context_.project.get();
  if (!open) return done(Failure{Failure::Write{std::string(WorkspaceContext::noProjectOpenText)}});
  // Pending edits are saved first, so the project is changed on top of what the user last typed.
  context_.flushAutosave();
  auto added = ImageROMGenerator::addToProject(request, *open, blocks_.designModuleNames());
  if (!added) return done(added.error());
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

// With no project open there is nothing to remove, and done hears of no problem, whereas adding
// reports a failure in that case.
void ROMsModel::removeImageROM(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  if (!open) return done(std::nullopt);
  auto removed = ImageROMGenerator::remove(name, *open);
  if (!removed) return done(imageWriteProblem(removed.error(), name, ""));
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string ROMsModel::imageWriteProblem(const ImageROMGenerator::AddFailure& failure, std::string_view name,
                                         std::string_view source) {
  using F = ImageROMGenerator::AddFailure;
  // The last branch takes every alternative not named before it and reads its error text. A new
  // kind of failure without such a member won't compile until it gets a branch of its own.
  return std::visit(
      [&](const auto& reason) -> std::string {
        using T = std::decay_t<decltype(reason)>;
        if constexpr (std::is_same_v<T, F::InvalidName>)
          return "“" + reason.name +
                 "” can't be the image's module name: use letters, digits and _, no Verilog keyword, and a name no "
                 "other module has.";
        else if constexpr (std::is_same_v<T, F::Issue>) return ImageText::issueText(reason.issue);
        else if constexpr (std::is_same_v<T, F::Contents>) return ImageText::failureText(name, source, reason.problem);
        else return "The image couldn't be written: " + reason.error;
      },
      failure.value);
}

FontROMRequest ROMsModel::newFontROMRequest() const {
  FontROMRequest request;
  request.name = uniqueROMName("font");
  // front() needs at least one bundled font in the list.
  request.source = BundledFont::all().front().sourcePath();
  // One clock more than ROMs made before it, so that many block RAMs meet the clock.
  request.rowRegister = true;
  return request;
}

// Returns a font only while the project still lacks a whole copy of it. An empty result therefore
// means either an ordinary font file or a built-in font already copied; both are read from the
// project.
std::optional<BundledFont> ROMsModel::builtinFontForSource(std::string_view source) const {
  for (const auto& font : BundledFont::all()) {
    if (source != font.sourcePath()) continue;
    // The project's copy, once there and whole, is the font.
    if (font.hasProjectCopy(context_.rootURL, resourcesFolder())) return std::nullopt;
    return font;
  }
  return std::nullopt;
}

// A custom request gets just its own characters. Any other gets CP437 and Latin-1 together,
// whichever of them it asks for, so the rendered file serves both sets.
std::vector<char32_t> ROMsModel::renderedCodes(const FontROMRequest& request) {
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
  // Empty entries are dropped and a repeated code keeps its first place: the letter A, present in
  // both sets, appears once, where CP437 has it.
  for (const auto& code : codes)
    if (code && seen.insert(*code).second) unique.push_back(*code);
  return unique;
}

// Returns the project-relative path of the written BDF file, or the text of the error. The file
// name depends on family and size alone, so a stem of mono at size 16 gives
// assets/fonts/mono-16.bdf whatever the characters or the cell.
std::expected<std::string, std::string> ROMsModel::renderSystemFont(std::string_view family, std::int64_t size,
                                                                    const FontROMRequest& request,
                                                                    std::optional<KeptCell> cell) {
  const std::string relative = "assets/fonts/" + SystemFontRenderer::fileStem(family) + "-" + std::to_string(size) + ".bdf";
  const auto path = safeJoin(context_.rootURL, relative);
  if (!path) return std::unexpected(path.error().message());
  std::optional<SystemFontRenderer::Cell> fitted;
  // With no cell to keep, fitted stays empty and the renderer gets no cell to match.
  if (cell) fitted = SystemFontRenderer::fitCell(family, size, cell->first, cell->second);
  const auto text = SystemFontRenderer::renderBDF(family, size, renderedCodes(request), fitted);
  if (auto written = GeneratedBlock::write(context_.rootURL, *path, text); !written) return std::unexpected(written.error());
  return relative;
}

// Any issue ends the check before the font is read, unlike the image check, which still returns
// the original picture. Without an open project done is called before this returns.
void ROMsModel::checkFontROM(const FontROMRequest& request, std::function<void(FontCheck)> done) {
  if (!context_.project.get()) {
    return done(FontCheck{{}, std::unexpected(FontConverter::Problem{FontConverter::Problem::Unreadable{
                                  std::string(WorkspaceContext::noProjectOpenText)}}),
                          std::nullopt, GeneratedBlocksModel::nextCheckID()});
  }
  auto settings = blocks_.runYosysEstimate();
  // A built-in font the project has no copy of yet is read from the application.
  auto read = request;
  // Only the copy in read is pointed at the application's file. The module text is still made from
  // the request, which keeps its project-relative source.
  if (const auto builtin = builtinFontForSource(request.source))
    if (const auto file = builtin->url(resourcesFolder())) read.source = file->string();
  context_.inBackground(
      [request, read, settings = std::move(settings), root = context_.rootURL](std::stop_token stop) {
        FontCheck check{request.issues(), std::nullopt, std::nullopt, GeneratedBlocksModel::nextCheckID()};
        if (!check.issues.empty()) return check;
        check.contents = FontConverter::convert(read, root);
        if (!*check.contents) return check;
        const auto& contents = **check.contents;
        // The module names glyphs.hex, so the map must hold the glyph rows under that same key.
        std::map<std::string, std::string> files{
            {"font.v", FontROMGenerator::moduleText(request, contents.cellWidth, contents.cellHeight,
                                                    contents.firstCode, contents.count, "glyphs.hex")},
            {"glyphs.hex", MemoryInitFile::hexWords(contents.rows, contents.cellWidth)}};
        check.estimate = GeneratedBlocksModel::blockRAMEstimate(
            settings, {{contents.cellWidth, std::int64_t(contents.rows.size())}}, std::move(files), request.name, true,
            stop);
        return check;
      },
      [done = std::move(done)](FontCheck check) { done(std::move(check)); });
}

void ROMsModel::addFontROM(const FontROMRequest& request,
                           std::function<void(std::optional<FontROMGenerator::AddFailure>)> done) {
  using Failure = FontROMGenerator::AddFailure;
  const auto& open = context_.project.get();
  if (!open) return done(Failure{Failure::Write{std::string(WorkspaceContext::noProjectOpenText)}});
  context_.flushAutosave();
  // A bundled font the project has no copy of is copied in for the ROM to
  // read; a ROM that is then refused takes the copy back with it.
  const auto builtin = builtinFontForSource(request.source);
  // The lookup has to come before this copy: once the copy is whole, the same lookup returns
  // nothing, and a refused ROM would leave the font behind.
  if (builtin)
    if (auto copied = builtin->copyIntoProject(context_.rootURL, resourcesFolder()); !copied)
      return done(Failure{Failure::Write{copied.error().message()}});
  auto added = FontROMGenerator::add(request, *open, blocks_.designModuleNames());
  if (!added) {
    // Set only when the font was copied in by this call, so a copy the project already had is left
    // alone.
    if (builtin) {
      std::error_code error;
      const FolderBoundary boundary(context_.rootURL);
      const auto copy = context_.rootURL / builtin->sourcePath();
      (void)boundary.remove(copy);
      // Climbs from the font's folder and removes each one left empty, for example fonts and then
      // assets. It stops at the project root or at the first folder that still holds something; a
      // folder that can't be read counts as not empty. The results are ignored so that done
      // reports why the ROM was refused.
      for (auto folder = copy.parent_path(); folder != context_.rootURL && std::filesystem::is_empty(folder, error);
           folder = folder.parent_path())
        (void)boundary.remove(folder);
    }
    return done(added.error());
  }
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

// As with images, a missing project counts as nothing to remove, and success is reported only
// after the reload.
void ROMsModel::removeFontROM(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  if (!open) return done(std::nullopt);
  auto removed = FontROMGenerator::remove(name, *open);
  if (!removed) return done(fontWriteProblem(removed.error(), name, ""));
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string ROMsModel::fontWriteProblem(const FontROMGenerator::AddFailure& failure, std::string_view name,
                                        std::string_view source) {
  using F = FontROMGenerator::AddFailure;
  // Works like imageWriteProblem: the last branch expects an error text from whatever kind of
  // failure remains.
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
