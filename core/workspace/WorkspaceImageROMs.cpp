// Image ROM blocks: names taken from picture files and kept apart from
// font ROMs, the sheet opened for a picture of the project (one under
// build/ imported first), the check that decodes, converts, previews and
// estimates off the main thread, and the block added, reopened or removed.

#include "design/ModuleName.hpp"
#include "generation/images/ImageText.hpp"
#include "support/TextCompare.hpp"
#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

// Lower case and without the dot, so an extension has to be brought to that form before it is
// looked up.
const std::set<std::string>& WorkspaceModel::imageFileExtensions() {
  static const std::set<std::string> extensions{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "webp"};
  return extensions;
}

// Turns each run of other characters into one underscore, and drops it at either end: "My Photo
// (2)" gives "my_photo_2". A name can't start with a digit, so "2024 logo" gives
// "image_2024_logo"; a name with nothing usable gives "image". Bytes outside ASCII count as other
// characters.
std::string WorkspaceModel::moduleNameFromFile(std::string_view baseName) {
  std::string name;
  bool gap = false;
  for (const char c : asciiLower(baseName)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) {
      // Just notes the gap; the underscore is written when a usable character follows, which is
      // why none is left at the end. While name is empty no gap is noted, so none appears at the
      // start.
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

// Image and font ROMs draw on one pool of names, so "logo" used by a font isn't offered for an
// image. Other modules of the design aren't looked at here; the generator gets those names when
// the block is added.
std::string WorkspaceModel::uniqueROMName(std::string_view base) const {
  auto taken = takenNames(&Project::images);
  for (const auto& name : takenNames(&Project::fonts)) taken.insert(name);
  std::string name(base);
  // The prefix mends a base that is unusable by itself, such as one that starts with a digit. If
  // characters inside the name are the trouble, as in "a-b", "image_a-b" fails too and plain
  // "image" is used.
  if (!isValidModuleName(name)) name = "image_" + name;
  if (!isValidModuleName(name)) name = "image";
  return GeneratedBlockFiles::uniqueName(name, taken);
}

ImageROMRequest WorkspaceModel::newImageROMRequest(std::string_view source, ImageROMRequest::PixelFormat format) const {
  ImageROMRequest request;
  // The name comes from the file's stem, so "assets/Logo.png" gives "logo" before uniqueness is
  // seen to.
  request.name = uniqueROMName(source.empty() ? "image" : moduleNameFromFile(std::filesystem::path(source).stem().string()));
  request.source = std::string(source);
  request.format = format;
  return request;
}

// The sheet opens in each case. A file outside the project or not a PNG gives it an empty source,
// a PNG kept in the project gives its own path, and one under build/ gives the path of the
// imported copy, or its original path if the import fails.
void WorkspaceModel::addImageROMForFile(const Path& file) {
  const auto relative = projectRelativePath(file);
  const auto open = [this](std::string source) {
    imageEditor.set(newImageROMRequest(source, ImageROMRequest::PixelFormat::palette4));
  };
  if (!relative || asciiLower(file.extension().string()) != ".png") return open("");
  // The slash is part of the test so that a folder such as "builder/" isn't taken for build/.
  if (*relative != "build" && !relative->starts_with("build/")) return open(*relative);
  // build/ isn't kept: the ROM takes a copy in assets/images/.
  importPicture(file, [open, fallback = *relative](auto outcome) { open(outcome ? outcome->path() : fallback); });
}

void WorkspaceModel::importPicture(const Path& file, ImportDone done) {
  inBackground([file, root = rootURL, reader = services_.pictureReader](
                   std::stop_token) { return ImageImport::importImage(file, root, reader.get()); },
               [done = std::move(done)](WorkspaceModel& model, auto outcome) {
                 // The tree is reloaded only if the import succeeded and didn't use the picture
                 // where it was. The reload isn't waited for, so done may run before the new file
                 // shows in the tree.
                 if (outcome && !std::holds_alternative<ImageImport::Outcome::InPlace>(outcome->value))
                   model.reloadTree();
                 done(std::move(outcome));
               });
}

// Compares the source as text with the file's relative path, so a source written in another form,
// such as with "./" in front, isn't found.
std::vector<ImageROMRequest> WorkspaceModel::imageROMsUsingFile(const Path& file) const {
  const auto relative = projectRelativePath(file);
  const auto& open = project.get();
  if (!relative || !open || !open->project.images) return {};
  std::vector<ImageROMRequest> found;
  for (const auto& request : *open->project.images)
    if (request.source == *relative) found.push_back(request);
  return found;
}

void WorkspaceModel::editImageROMNamed(std::string_view name) { setEditor(imageEditor, &Project::images, name); }

// Works in stages, and each stop leaves the later fields unset, so the sheet can show as much as
// was reached: issues, original, contents, preview, estimate. A picture handed in takes the place
// of decoding the source.
void WorkspaceModel::checkImageROM(const ImageROMRequest& request, std::function<void(ImageCheck)> done,
                                   std::optional<RGBAImage> picture) {
  if (!project.get()) {
    ImageCheck check;
    check.contents = std::unexpected(ImageConverter::Problem{ImageConverter::Problem::Unreadable{std::string(noProjectOpenText)}});
    check.id = nextCheckID();
    return done(std::move(check));
  }
  auto settings = runYosysEstimate();
  inBackground(
      [request, settings = std::move(settings), root = rootURL, picture = std::move(picture)](std::stop_token stop) {
        ImageCheck check;
        check.id = nextCheckID();
        check.issues = request.issues();
        // True for an empty source as well as one of blanks: there is nothing to decode, and the
        // issues alone are returned.
        if (std::string_view(request.source).find_first_not_of(" \t\r\n") == std::string_view::npos) return check;
        auto original = picture ? std::expected<RGBAImage, ImageConverter::Problem>(*picture)
                                : ImageConverter::decode(request, root);
        if (!original) {
          check.contents = std::unexpected(original.error());
          return check;
        }
        // Stored before the issues are judged, so the picture can be shown while other settings of
        // the request are still wrong.
        check.original = std::move(*original);
        // Also true for an empty list, which is the usual way on. A missing source alone doesn't
        // stop the check, because a picture is already at hand here; another issue does.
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
        if (!*check.contents) return check;
        const auto& contents = **check.contents;
        check.preview = ImageConverter::preview(contents, request);
        // Moved out last, after the conversion has used it; contents refers into check and isn't
        // affected.
        check.prepared = std::move(*prepared);
        // The first memory holds the pixel words; tiled contents add a second one for the map.
        std::vector<Shape> shapes{{contents.wordBits, std::int64_t(contents.words.size())}};
        if (contents.map) {
          // Finds the bits needed to number the tiles, with at least one: 1 or 2 tiles take 1 bit,
          // 16 take 4, and 17 take 5 because 1 << 4 is only 16.
          std::int64_t bits = 1;
          while ((std::int64_t(1) << bits) < contents.tileCount) ++bits;
          shapes.emplace_back(bits, std::int64_t(contents.map->size()));
        }
        // The same names go to memoryFiles and moduleText, so the files the module loads are the
        // ones handed to the estimate.
        const ImageROMGenerator::HexPaths names{"pixels.hex", "palette.hex", "map.hex"};
        auto files = ImageROMGenerator::memoryFiles(contents, names);
        files["image.v"] = ImageROMGenerator::moduleText(request, contents, names);
        check.estimate = blockRAMEstimate(settings, shapes, std::move(files), request.name, true, stop);
        return check;
      },
      [done = std::move(done)](WorkspaceModel&, ImageCheck check) { done(std::move(check)); });
}

void WorkspaceModel::addImageROM(const ImageROMRequest& request,
                                 std::function<void(std::optional<ImageROMGenerator::AddFailure>)> done) {
  using Failure = ImageROMGenerator::AddFailure;
  const auto& open = project.get();
  if (!open) return done(Failure{Failure::Write{std::string(noProjectOpenText)}});
  // As for the other blocks, this comes before the generator's change and the reloads. On success
  // done waits for those reloads; a failure is reported at once with its reason, not as text.
  flushAutosave();
  auto added = ImageROMGenerator::addToProject(request, *open, designModuleNames());
  if (!added) return done(added.error());
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void WorkspaceModel::removeImageROM(std::string_view name, BlockDone done) {
  const auto& open = project.get();
  // No open project counts as nothing to remove, so done gets no problem.
  if (!open) return done(std::nullopt);
  auto removed = ImageROMGenerator::remove(name, *open);
  if (!removed) return done(imageWriteProblem(removed.error(), name, ""));
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string WorkspaceModel::imageWriteProblem(const ImageROMGenerator::AddFailure& failure, std::string_view name,
                                              std::string_view source) {
  using F = ImageROMGenerator::AddFailure;
  // The branches are settled at compile time for each kind of failure. The last one expects an
  // error field, so a new kind without it won't build until it has its own branch.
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

}  // namespace quarnel
