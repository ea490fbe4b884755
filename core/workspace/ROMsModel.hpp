#pragma once
// Image and font ROM blocks of a project window: module names taken from
// picture files and kept apart between the two kinds, pictures imported
// into the project, installed fonts drawn into BDF files, the checks that
// decode and convert off the main thread with their block-RAM estimates,
// and the blocks added or removed.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "generation/fonts/BundledFont.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/images/ImageImport.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/images/RGBAImage.hpp"
#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class ROMsModel {
 public:
  ROMsModel(WorkspaceContext& context, GeneratedBlocksModel& blocks);
  ROMsModel(const ROMsModel&) = delete;
  ROMsModel& operator=(const ROMsModel&) = delete;

  using BlockDone = GeneratedBlocksModel::BlockDone;

  // ---- Names ---------------------------------------------------------------
  /// The base as a module name that no module, image ROM or font ROM has:
  /// "image_" put before a base that is no module name, "image" for one
  /// that still isn't, then _2, _3, … .
  std::string uniqueROMName(std::string_view base) const;
  /// A file's base name as a module-name base: "2024 Logo" gives image_2024_logo.
  static std::string moduleNameFromFile(std::string_view baseName);

  // ---- Font ROMs -----------------------------------------------------------
  struct FontCheck {
    std::vector<FontROMRequest::Issue> issues;
    std::optional<std::expected<FontConverter::Contents, FontConverter::Problem>> contents;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    friend bool operator==(const FontCheck& a, const FontCheck& b) { return a.id == b.id; }
  };
  FontROMRequest newFontROMRequest() const;
  /// The built-in font a source names while the project has no copy of it.
  std::optional<BundledFont> builtinFontForSource(std::string_view source) const;
  using KeptCell = std::pair<std::int64_t, std::int64_t>;
  /// Draws an installed font into "assets/fonts/<family>-<size>.bdf" (a
  /// file there is replaced) with the request's characters, in `cell` when
  /// one is kept; the project path, or the file system's sentence.
  std::expected<std::string, std::string> renderSystemFont(std::string_view family, std::int64_t size,
                                                           const FontROMRequest& request,
                                                           std::optional<KeptCell> cell = std::nullopt);
  /// The codes a rendered font holds for a request: its own for a custom
  /// list, else Code Page 437 and Latin-1; each once.
  static std::vector<char32_t> renderedCodes(const FontROMRequest& request);
  void checkFontROM(const FontROMRequest& request, std::function<void(FontCheck)> done);
  void addFontROM(const FontROMRequest& request, std::function<void(std::optional<FontROMGenerator::AddFailure>)> done);
  void removeFontROM(std::string_view name, BlockDone done);
  static std::string fontWriteProblem(const FontROMGenerator::AddFailure& failure, std::string_view name,
                                      std::string_view source);

  // ---- Image ROMs ----------------------------------------------------------
  struct ImageCheck {
    std::vector<ImageROMRequest::Issue> issues;
    std::optional<RGBAImage> original;
    std::optional<RGBAImage> prepared;
    std::optional<std::expected<ImageConverter::Contents, ImageConverter::Problem>> contents;
    std::optional<RGBAImage> preview;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    friend bool operator==(const ImageCheck& a, const ImageCheck& b) { return a.id == b.id; }
  };
  /// The extensions opened in the image view, lower case.
  static const std::set<std::string>& imageFileExtensions();
  ImageROMRequest newImageROMRequest(std::string_view source, ImageROMRequest::PixelFormat format) const;
  /// Opens the image ROM sheet for a picture of the project: a PNG under
  /// build/ is imported first (build/ isn't kept), a picture that is no
  /// PNG or lies outside the project opens with no source.
  void addImageROMForFile(const std::filesystem::path& file);
  /// The project's image ROMs made from this file, in project order.
  std::vector<ImageROMRequest> imageROMsUsingFile(const std::filesystem::path& file) const;
  /// `picture`, when given, is checked in place of the source's file (a
  /// picture an agent's check converted without writing it).
  void checkImageROM(const ImageROMRequest& request, std::function<void(ImageCheck)> done,
                     std::optional<RGBAImage> picture = std::nullopt);
  void addImageROM(const ImageROMRequest& request, std::function<void(std::optional<ImageROMGenerator::AddFailure>)> done);
  void removeImageROM(std::string_view name, BlockDone done);
  static std::string imageWriteProblem(const ImageROMGenerator::AddFailure& failure, std::string_view name,
                                       std::string_view source);
  /// Imports a picture into the project (off the main thread; the reader
  /// decodes what isn't PNG); the tree is read again after a new file.
  using ImportDone = std::function<void(std::expected<ImageImport::Outcome, ImageImport::Failure>)>;
  void importPicture(const std::filesystem::path& file, ImportDone done);
  std::shared_ptr<const ImageImport::PictureReader> pictureReader() const;

 private:
  WorkspaceContext& context_;
  GeneratedBlocksModel& blocks_;
};

}  // namespace quarnel
