#include "boards/UserBoards.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"

#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Both paths with symbolic links resolved, so a link to the original
// counts as the original.
bool samePlace(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const auto x = fs::weakly_canonical(a, error);
  if (error) return a == b;
  const auto y = fs::weakly_canonical(b, error);
  return !error && x == y;
}

UserBoards::Failure fileSystem(std::string description) {
  return {UserBoards::Failure::FileSystem{std::move(description)}};
}

}  // namespace

std::string UserBoards::Failure::message() const {
  return std::visit(Overloaded{
                        [](const InvalidID& f) { return quotedName(f.id) + " isn't a valid board id."; },
                        [](const IDInUse& f) {
                          return "Another of your boards already has the id " + quotedName(f.id) + ".";
                        },
                        [](const FileSystem& f) { return "The board couldn't be saved: " + f.description; },
                    },
                    value);
}

std::expected<fs::path, UserBoards::Failure> UserBoards::save(const BoardDefinition& board, const fs::path& folder,
                                                              const std::optional<fs::path>& original) {
  if (!BoardDefinition::isValidID(board.id)) return std::unexpected(Failure{Failure::InvalidID{board.id}});
  const auto file = folder / (board.id + ".fpgaboard");
  std::error_code error;
  if (fs::exists(fs::symlink_status(file, error)) && !(original && samePlace(file, *original)))
    return std::unexpected(Failure{Failure::IDInUse{board.id}});
  fs::create_directories(folder, error);  // writes: the boards the user defines, in the user's data folder
  if (error) return std::unexpected(fileSystem(error.message()));
  // writes: the boards the user defines, in the user's data folder
  if (auto written = writeFileAtomically(file, encodeJson(board).dump(2) + "\n"); !written)
    return std::unexpected(fileSystem(written.error().message()));
  if (original && !samePlace(file, *original) && fs::exists(*original, error)) {
    fs::remove(*original, error);  // writes: the boards the user defines, in the user's data folder
    if (error) return std::unexpected(fileSystem(error.message()));
  }
  return file;
}

std::expected<void, UserBoards::Failure> UserBoards::remove(const fs::path& file) {
  std::error_code error;
  if (!fs::remove(file, error) || error)  // writes: the boards the user defines, in the user's data folder
    return std::unexpected(fileSystem(error ? error.message() : file.filename().string() + " doesn't exist."));
  return {};
}

}  // namespace quarnel
