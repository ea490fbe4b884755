// memory_setup, image_rom and font_rom: the agent's request built from its
// arguments, checked by the window's workspace and, unless it only checks,
// written through the same operations as the sheets. Every file an agent
// names (init file, picture, font) must lie inside the project, links
// resolved: the user's own choices in a sheet are the only way out.

#include "agenthost/AgentHost.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/MemorySetupAnswer.hpp"
#include "answers/ROMSetupAnswers.hpp"
#include "generation/fonts/SystemFontRenderer.hpp"
#include "generation/memories/MemoryText.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/ReadableFile.hpp"
#include "support/ScratchFolder.hpp"
#include "support/TextFile.hpp"
#include "support/TextCompare.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <unistd.h>

namespace quarnel {

namespace {

/// A flag set only by JSON true; false is never stored.
std::optional<bool> trueOnly(const ToolArguments& arguments, std::string_view key) {
  // False and absent both become unset, so the two ways of asking for the default build equal
  // requests.
  return arguments.isTrue(key) ? std::optional(true) : std::nullopt;
}

/// A whole number, 8.0 included; none for anything else.
std::optional<std::int64_t> wholeArgument(const ToolArguments& arguments, std::string_view key) {
  // Absent and unusable values look the same to the caller, so a required number needs one check
  // and an optional one of the wrong type counts as not given.
  const auto member = arguments.member(key);
  return member ? member->intValue() : std::nullopt;
}

/// The project file a path names, or why it can't be used: outside the
/// project, missing, no regular file or over `limit`.
std::expected<std::filesystem::path, std::string> confinedFile(std::string_view path, const std::filesystem::path& root,
                                                               std::int64_t limit, const std::filesystem::path& home) {
  // Opens the file instead of only comparing paths, so existence, kind and size are checked on the
  // file itself, and the path returned is the one the opened file reports.
  auto opened = ReadableFile::openArgument(root, path, limit, home);
  if (!opened) return std::unexpected(opened.error().message());
  return std::filesystem::path(opened->identity().path);
}

// An unknown name gives nullopt; the callers turn that into a sentence listing the accepted names.
template <class Enum>
std::optional<Enum> enumNamed(std::string_view text) {
  return fromJsonName<Enum>(text);
}

}  // namespace

// Works in three steps: the arguments become a request, checkMemory judges it and reads its
// contents, and addMemory writes it unless only a check was asked for. Each path ends in one call
// of done. Bad arguments are answered before the model is asked to check or write anything.
void AgentHost::setUpMemory(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "memories");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);
  // Refers to done itself, so it may be used only until done is moved into the callback of
  // checkMemory.
  const auto fail = [&](std::string sentence) { done(std::unexpected(toolFailure(std::move(sentence)))); };

  const auto kindText = arguments.text("kind");
  const auto kind = kindText ? enumNamed<MemoryRequest::Kind>(*kindText) : std::nullopt;
  if (!kind) return fail("\"kind\" must be rom, singlePort, simpleDualPort or trueDualPort.");
  const auto width = wholeArgument(arguments, "width");
  const auto depth = wholeArgument(arguments, "depth");
  if (!width || !depth) return fail("\"width\" (bits) and \"depth\" (words) are required.");
  // The request starts from the model's defaults for this kind and size. The arguments below
  // replace only what the agent gave, so an omitted name keeps the suggested one.
  auto memory = capabilityOf<MemoriesModel>(*model).newMemoryRequest(*kind, *width, *depth);
  if (auto name = arguments.nonEmptyText("name")) memory.name = std::move(*name);
  if (auto initFile = arguments.nonEmptyText("initFile")) {
    // Only a file inside the project fills a memory for an agent.
    if (auto located = confinedFile(*initFile, contextOf(*model).rootURL, MemoryInitFile::maxFileBytes, services_.home); !located)
      return fail(located.error());
    // Keeps the path as the agent wrote it; the resolved path serves only to confirm that the file
    // may be used.
    memory.initFile = std::move(*initFile);
  }
  if (const auto format = arguments.text("format")) {
    memory.initFormat = enumNamed<MemoryInitFile::Format>(*format);
    if (!memory.initFormat) return fail("\"format\" must be one of hexWords, hexBytes, binary, intelHex, coe, mif.");
  }
  if (const auto order = arguments.text("byteOrder")) {
    // Little is accepted but not stored, as it is the default; only big changes the request.
    if (*order == "big") memory.byteOrder = MemoryInitFile::ByteOrder::big;
    else if (*order != "little") return fail("\"byteOrder\" must be little or big.");
  }
  if (const auto base = arguments.member("baseAddress")) {
    // Text goes through the address parser and anything else must be a whole number, so "0xE000"
    // and 57344 give the same address. A JSON true or false is refused explicitly, whatever it
    // would read as.
    auto value = base->stringValue() ? MemoryText::parseAddress(*base->stringValue()) : base->intValue();
    if (!value || base->boolValue()) return fail("\"baseAddress\" must be a number: 0xE000 or 57344.");
    // Zero stays unset, so giving 0 and leaving the argument out make the same request.
    if (*value != 0) memory.baseAddress = *value;
  }
  memory.byteEnables = trueOnly(arguments, "byteEnables");
  memory.outputRegister = trueOnly(arguments, "outputRegister");
  memory.separateClocks = trueOnly(arguments, "separateClocks");
  const bool check = arguments.isTrue("check");
  // The callback below may run after the window has closed, so it holds the workspace weakly and
  // looks it up again.
  std::weak_ptr<WorkspaceModel> weak = model;
  capabilityOf<MemoriesModel>(*model).checkMemory(memory, [weak, memory, check, done = std::move(done)](
                                                              MemoriesModel::MemoryCheck checked) mutable {
    // Names the subject of a problem with the contents: the init file if there is one, otherwise
    // the memory.
    const auto where = memory.initFile.value_or(memory.name);
    if (!checked.issues.empty())
      return done(std::unexpected(toolFailure(AgentSummary::memoryIssueText(checked.issues.front()))));
    if (!checked.contents)
      return done(std::unexpected(toolFailure(AgentSummary::initFileProblemText(checked.contents.error(), where))));
    const auto model = weak.lock();
    if (!model || !contextOf(*model).project.get())
      return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    // Holds copies of all the answer needs, including the clock and vendor names read now. The
    // callback of addMemory can then answer without looking up the workspace again. The file
    // argument is unset for a check and the written path after an add.
    auto answer = [memory, image = *checked.contents, estimate = checked.estimate,
                   clock = capabilityOf<GeneratedBlocksModel>(*model).instanceClockName(),
                   vendor = capabilityOf<ProjectBoardModel>(*model).vendorToolName()](std::optional<std::string> file) {
      return checkedResult(AgentSummary::answerJson(AgentSummary::memorySetup(memory, image, estimate, std::move(file), clock, vendor)));
    };
    if (check) return done(answer(std::nullopt));
    capabilityOf<MemoriesModel>(*model).addMemory(
        memory,
        [memory, where, answer, done = std::move(done)](std::optional<MemoryGenerator::AddFailure> failure) mutable {
          // The path is built from the module name: a memory called "palette" is reported as
          // src/memories/palette.v.
          if (!failure) return done(answer("src/memories/" + memory.name + ".v"));
          using F = MemoryGenerator::AddFailure;
          // The name and contents can be refused again at this point although the check passed,
          // because adding does its own checks. The last branch takes the remaining failure, which
          // carries its own error text.
          const auto sentence = std::visit(
              [&](const auto& reason) -> std::string {
                using T = std::decay_t<decltype(reason)>;
                if constexpr (std::is_same_v<T, F::InvalidName>)
                  return shownName(memory.name) + " can't be the module name: use a Verilog identifier no other module has.";
                else if constexpr (std::is_same_v<T, F::Issue>)
                  return AgentSummary::memoryIssueText(reason.issue);
                else if constexpr (std::is_same_v<T, F::Contents>)
                  return AgentSummary::initFileProblemText(reason.problem, where);
                else
                  return "The memory couldn't be written: " + reason.error;
              },
              failure->value);
          done(std::unexpected(toolFailure(sentence)));
        });
  });
}

// Reads the options first, then finds or imports the picture, and only then checks and adds the
// ROM. The picture's path in the project isn't known until the import has ended, so the rest waits
// in proceed, which both the check and the real run call.
void AgentHost::setUpImageROM(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "image ROMs");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);
  const auto fail = [&](std::string sentence) { done(std::unexpected(toolFailure(std::move(sentence)))); };
  const auto source = arguments.nonEmptyText("source");
  if (!source) return fail(std::string(AgentSummary::giveTheImageText));
  // Confinement comes before any reading of the picture, and the resolved path is what the later
  // steps open.
  const auto file = confinedFile(*source, contextOf(*model).rootURL, ImageImport::maximumFileBytes, services_.home);
  if (!file) return fail(file.error());

  // The options are read before anything is imported, so a bad one writes nothing.
  ImageROMRequest options;
  if (const auto format = arguments.text("format")) {
    const auto value = enumNamed<ImageROMRequest::PixelFormat>(*format);
    if (!value)
      return fail("\"format\" must be one of palette1, palette2, palette4, palette8, rgb332, rgb444, rgb565, rgb888.");
    options.format = *value;
  } else {
    // Without a format the request uses palette4. Set explicitly here because the same value is
    // also passed to newImageROMRequest later.
    options.format = ImageROMRequest::PixelFormat::palette4;
  }
  if (const auto transparency = arguments.text("transparency")) {
    const auto value = enumNamed<ImageROMRequest::Transparency>(*transparency);
    if (!value) return fail("\"transparency\" must be one of none, index0, mask, alpha2, alpha4, alpha8.");
    // "none" is a valid answer but is left unset, the same as when the argument is absent.
    if (*value != ImageROMRequest::Transparency::none) options.transparency = *value;
  }
  // For the optional numbers here and below, a value that isn't whole counts as not given and
  // brings no error of its own.
  options.alphaThreshold = wholeArgument(arguments, "alphaThreshold");
  options.dither = trueOnly(arguments, "dither");
  options.frameWidth = wholeArgument(arguments, "frameWidth");
  options.frameHeight = wholeArgument(arguments, "frameHeight");
  options.tiles = trueOnly(arguments, "tiles");
  if (const auto crop = arguments.member("crop")) {
    const ToolArguments part(*crop);
    const auto x = wholeArgument(part, "x"), y = wholeArgument(part, "y");
    const auto w = wholeArgument(part, "width"), h = wholeArgument(part, "height");
    // All four numbers are needed: a crop with x, y and width but no height is refused, not filled
    // in. Whether the rectangle fits the picture isn't tested here.
    if (!crop->isObject() || !x || !y || !w || !h)
      return fail("\"crop\" needs x, y, width and height, all whole numbers of pixels.");
    options.crop = ImageROMRequest::Crop{*x, *y, *w, *h};
  }
  options.scaledWidth = wholeArgument(arguments, "scaledWidth");
  options.scaledHeight = wholeArgument(arguments, "scaledHeight");
  if (const auto scaling = arguments.text("scaling")) {
    if (*scaling == "nearest") options.scaling = ImageROMRequest::Scaling::nearest;
    else if (*scaling != "average") return fail("\"scaling\" must be one of average, nearest.");
  }
  const auto name = arguments.nonEmptyText("name");
  const bool check = arguments.isTrue("check");
  // Later steps use the path relative to the project. If none can be formed, the agent's own text
  // stands in.
  const auto projectPath = contextOf(*model).projectRelativePath(*file).value_or(*source);

  // One answer, from whichever step ends the call.
  auto finish = std::make_shared<MCPTool::Completion>(std::move(done));
  // Fills in the request once the picture's place in the project is known.
  auto proceed = [weak = std::weak_ptr<WorkspaceModel>(model), options, name, check, given = *source,
                  finish](std::string path, std::optional<std::string> note, std::optional<RGBAImage> picture) {
    const auto model = weak.lock();
    auto& done = *finish;
    if (!model || !contextOf(*model).project.get())
      return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    // Asks the model for a fresh request to get its suggested name and palette register for this
    // path and format. Everything else comes from the options, and a name given by the agent wins
    // over the suggested one.
    const auto fresh = capabilityOf<ROMsModel>(*model).newImageROMRequest(path, options.format);
    // A copy, since options is a read-only capture of this lambda.
    auto image = options;
    image.name = name.value_or(fresh.name);
    image.source = path;
    image.paletteRegister = fresh.paletteRegister;
    capabilityOf<ROMsModel>(*model).checkImageROM(
        image,
        [weak, image, note, check, given, finish](ROMsModel::ImageCheck checked) {
          auto& done = *finish;
          if (!checked.issues.empty())
            return done(std::unexpected(toolFailure(AgentSummary::imageIssueText(checked.issues.front()))));
          // The contents are wrapped twice: an empty outer value means there is no picture to work
          // on, while an inner error means the picture was read but has a problem. Both must be
          // ruled out before the double dereference below.
          if (!checked.contents) return done(std::unexpected(toolFailure(std::string(AgentSummary::giveTheImageText))));
          if (!*checked.contents)
            return done(std::unexpected(toolFailure(AgentSummary::imageProblemText(checked.contents->error(), given))));
          const auto model = weak.lock();
          if (!model) return done(std::unexpected(toolFailure(std::string(projectClosedText))));
          // Takes the clock name now and copies the rest, so the answer can still be made after
          // the add, whatever has become of the workspace.
          auto answer = [image, contents = **checked.contents, estimate = checked.estimate, note,
                         clock = capabilityOf<GeneratedBlocksModel>(*model).instanceClockName()](
                            std::optional<std::string> file) {
            return checkedResult(AgentSummary::answerJson(
                AgentSummary::imageROMSetup(image, contents, estimate, std::move(file), clock, note)));
          };
          // A check ends here, before anything is added; the answer carries no file.
          if (check) return done(answer(std::nullopt));
          capabilityOf<ROMsModel>(*model).addImageROM(image, [image, answer, finish](
                                                                 std::optional<ImageROMGenerator::AddFailure> failure) {
            auto& done = *finish;
            if (!failure) return done(answer("src/images/" + image.name + ".v"));
            using F = ImageROMGenerator::AddFailure;
            const auto sentence = std::visit(
                [&](const auto& reason) -> std::string {
                  using T = std::decay_t<decltype(reason)>;
                  if constexpr (std::is_same_v<T, F::InvalidName>)
                    return image.name +
                           " can't be the module name: use a Verilog identifier (no keyword) no other module has.";
                  else if constexpr (std::is_same_v<T, F::Issue>) return AgentSummary::imageIssueText(reason.issue);
                  else if constexpr (std::is_same_v<T, F::Contents>)
                    return AgentSummary::imageProblemText(reason.problem, image.source);
                  else return "The image couldn't be written: " + reason.error;
                },
                failure->value);
            done(std::unexpected(toolFailure(sentence)));
          });
        },
        std::move(picture));
  };
  // Describes the original format for the note. "photo.jpg" gives "JPG", and a file without an
  // extension falls back on the reader's description in capitals. A PNG gets here only when it had
  // to be converted, which is why its colour profile is named. The extension is lowered first, so
  // ".PNG" counts too.
  const auto from = [extension = asciiLower(file->extension().string())](const std::string& described) {
    return extension == ".png" ? std::string("a PNG with a colour profile other than sRGB")
                               : asciiUpper(extension.empty() ? described : extension.substr(1));
  };
  const auto importFailed = [source = *source](const ImageImport::Failure& failure) {
    return toolFailure(shownPath(source) + " can't be read as an image: " + failure.caseText());
  };
  if (check) {
    // Nothing in the project changes: a picture to convert is converted in memory.
    auto bytes = readFileLimited(*file, ImageImport::maximumFileBytes);
    // A PNG without a foreign profile is used as it stands, by its path. If the bytes couldn't be
    // read this is false as well, and readPicture below then gets to report the failure.
    const bool plainPNG = bytes && ImageImport::isPNG(*bytes) && !ImageImport::foreignProfile(*bytes);
    if (plainPNG) return proceed(projectPath, std::nullopt, std::nullopt);
    auto picture = ImageImport::readPicture(*file, capabilityOf<ROMsModel>(*model).pictureReader().get());
    if (!picture) return (*finish)(std::unexpected(importFailed(picture.error())));
    // Passes the picture along in memory because no converted copy exists on disk; the path still
    // names the original and gives the ROM its suggested name.
    return proceed(projectPath,
                   "Converted from " + from(picture->description) +
                       " into an sRGB PNG (adding it saves the copy in assets/images/).",
                   std::move(picture->image));
  }
  // The real run may copy or convert the picture into the project. The path that comes back can
  // therefore differ from the one the agent gave, and it is the one the ROM must refer to.
  capabilityOf<ROMsModel>(*model).importPicture(*file, [proceed, importFailed, from, finish](auto outcome) {
    if (!outcome) return (*finish)(std::unexpected(importFailed(outcome.error())));
    std::optional<std::string> note;
    if (const auto* copied = std::get_if<ImageImport::Outcome::Copied>(&outcome->value))
      note = "Copied into " + copied->path + ", so the project keeps it (build/ isn't in git).";
    else if (const auto* converted = std::get_if<ImageImport::Outcome::Converted>(&outcome->value))
      note = "Converted from " + from(converted->from) + " into " + converted->path + ".";
    // No picture is passed, as the file at this path is now one the check can read itself. The
    // note stays unset when the import neither copied nor converted.
    proceed(outcome->path(), std::move(note), std::nullopt);
  });
}

}  // namespace quarnel

namespace quarnel {

// The font comes from one of three places: an installed font drawn for this request, a bundled
// font named by its ID, or a file in the project. After that the steps are those of the other
// ROMs: check, then add unless only a check was asked for.
void AgentHost::setUpFontROM(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "font ROMs");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);
  const auto fail = [&](std::string sentence) { done(std::unexpected(toolFailure(std::move(sentence)))); };
  const bool check = arguments.isTrue("check");
  // Characters and custom text must be set before the font is drawn, since renderedCodes and
  // renderSystemFont take this request to know which characters to draw.
  auto font = capabilityOf<ROMsModel>(*model).newFontROMRequest();
  if (auto name = arguments.nonEmptyText("name")) font.name = std::move(*name);
  if (const auto characters = arguments.text("characters")) {
    const auto value = FontROMRequest::charactersNamed(*characters);
    if (!value) return fail("\"characters\" must be one of ascii, latin1, cp437, custom.");
    font.characters = *value;
  }
  if (auto custom = arguments.nonEmptyText("custom")) font.custom = std::move(*custom);
  // "macFont" is what agents written for the Mac version send.
  auto installed = arguments.member("systemFont");
  // Only looked at when "systemFont" is absent; with both given, "systemFont" wins.
  if (!installed) installed = arguments.member("macFont");
  // A check's drawing lies in a scratch folder of its own, given back once
  // the check has read it, so that checks leave nothing behind in the
  // temporary folder.
  std::shared_ptr<const ScratchFolder> scratch;
  // An installed font takes precedence over "font", which is then not even read. With neither, the
  // source stays as newFontROMRequest left it.
  if (installed) {
    const ToolArguments system(*installed);
    const auto family = system.nonEmptyText("family");
    const auto size = wholeArgument(system, "size");
    // Both ends of the range are allowed: 6 and 32 pass, 5 and 33 are refused. The tests for a
    // missing value come first, so size is dereferenced only when it is there.
    if (!installed->isObject() || !family || !size || *size < 6 || *size > 32)
      return fail("\"systemFont\" needs family (e.g. DejaVu Sans Mono) and size (6 to 32 pixels).");
    if (check) {
      // A check writes nothing into the project: the drawing stays in memory.
      const auto text = SystemFontRenderer::renderBDF(*family, *size, ROMsModel::renderedCodes(font));
      auto folder = ScratchFolder::make("quarnel-font-" + std::to_string(::getpid()) + "-");
      if (!folder) return fail("The font couldn't be rendered: " + folder.error().message());
      if (auto written = folder->writeFile("font.bdf", text); !written)
        return fail("The font couldn't be rendered: " + written.error().message());
      // The source is an absolute path outside the project for the length of the check. It can't
      // end up in the project, because a check returns before addFontROM.
      font.source = (folder->path() / "font.bdf").string();
      // Held by a shared pointer so that the callback can own the folder after this function has
      // returned.
      scratch = std::make_shared<const ScratchFolder>(std::move(*folder));
    } else {
      // For a real run the model draws the font and returns the source to store, so no scratch
      // folder is involved.
      auto rendered = capabilityOf<ROMsModel>(*model).renderSystemFont(*family, *size, font);
      if (!rendered) return fail("The font couldn't be rendered: " + rendered.error());
      font.source = std::move(*rendered);
    }
  } else if (auto given = arguments.nonEmptyText("font")) {
    // Bundled IDs are tried before paths, so a project file whose path equals an ID can't be
    // chosen by that text.
    if (const auto* builtin = BundledFont::withID(*given)) {
      font.source = builtin->sourcePath();
    } else {
      if (auto located = confinedFile(*given, contextOf(*model).rootURL, TextFile::maximumSize, services_.home); !located)
        return fail(located.error());
      // As with a memory's init file, the path is stored as given and the resolved one is used
      // only for the test.
      font.source = std::move(*given);
    }
  }
  // Recorded for the answer, which is told whether the font was drawn from an installed one.
  const bool systemFont = installed.has_value();
  std::weak_ptr<WorkspaceModel> weak = model;
  // The callback never uses scratch by name: capturing it is what keeps the drawn file on disk
  // until the check has read it. Without the capture the folder would go when this function
  // returns.
  capabilityOf<ROMsModel>(*model).checkFontROM(font, [weak, font, check, systemFont, scratch = std::move(scratch),
                                                      done = std::move(done)](ROMsModel::FontCheck checked) mutable {
    if (!checked.issues.empty())
      return done(std::unexpected(toolFailure(AgentSummary::fontIssueText(checked.issues.front()))));
    if (!checked.contents) return done(std::unexpected(toolFailure(std::string(AgentSummary::giveTheFontText))));
    // As with images, the outer value says whether there is a font at all and the inner one
    // whether it could be used.
    if (!*checked.contents)
      return done(std::unexpected(toolFailure(AgentSummary::fontProblemText(checked.contents->error(), font.source))));
    const auto model = weak.lock();
    if (!model) return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    auto answer = [font, contents = **checked.contents, estimate = checked.estimate, systemFont,
                   clock = capabilityOf<GeneratedBlocksModel>(*model).instanceClockName()](
                      std::optional<std::string> file) {
      return checkedResult(AgentSummary::answerJson(
          AgentSummary::fontROMSetup(font, contents, estimate, std::move(file), clock, systemFont)));
    };
    // Must stay ahead of the add, both to leave the project unchanged and because the source may
    // lie in the scratch folder.
    if (check) return done(answer(std::nullopt));
    capabilityOf<ROMsModel>(*model).addFontROM(font, [font, answer, done = std::move(done)](
                                                         std::optional<FontROMGenerator::AddFailure> failure) mutable {
      // The reported path follows from the module name, so a font called "small" is answered as
      // src/fonts/small.v.
      if (!failure) return done(answer("src/fonts/" + font.name + ".v"));
      using F = FontROMGenerator::AddFailure;
      // Adding can fail for reasons the check has already covered, such as an issue or the
      // contents, so each gets the same wording as above. Only the last branch, for a failed
      // write, passes on the error's own text.
      const auto sentence = std::visit(
          [&](const auto& reason) -> std::string {
            using T = std::decay_t<decltype(reason)>;
            if constexpr (std::is_same_v<T, F::InvalidName>)
              return shownName(font.name) + " can't be the module name: use a Verilog identifier (no keyword) no other module has.";
            else if constexpr (std::is_same_v<T, F::Issue>) return AgentSummary::fontIssueText(reason.issue);
            else if constexpr (std::is_same_v<T, F::Contents>)
              return AgentSummary::fontProblemText(reason.problem, font.source);
            else return "The font couldn't be written: " + reason.error;
          },
          failure->value);
      done(std::unexpected(toolFailure(sentence)));
    });
  });
}

}  // namespace quarnel
