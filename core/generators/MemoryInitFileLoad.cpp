// Loading an init file and placing its entries into a memory's words.

#include "generators/MemoryInitFile.hpp"

#include "generators/MemoryRequest.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using MemoryInitFileProblem = MemoryInitFile::Problem;
using Entry = MemoryInitFile::Entry;

/// Places entries one by one into `depth` words; never allocates by the
/// highest address a file names.
class Placement {
 public:
  // Needs a depth of at least 0, as two vectors of that length are made at once; load checks its
  // range beforehand. Bytes per word round up, so a width of 12 takes 2 bytes and has the mask
  // 0xFFF. From 64 bits on the mask is all ones, because shifting a 64-bit number by 64 is
  // undefined.
  Placement(MemoryInitFile::Format format, std::int64_t width, std::int64_t depth, MemoryInitFile::ByteOrder order,
            std::int64_t base)
      : bytesPerWord_(MemoryInitFile::holdsBytes(format) ? std::max<std::int64_t>(1, width / 8 + (width % 8 != 0))
                                                         : 1),
        mask_(width >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1),
        width_(width), depth_(depth), bytes_(MemoryInitFile::holdsBytes(format)), order_(order), base_(base),
        words_(std::size_t(depth), 0), set_(std::size_t(depth), false) {}

  std::int64_t bytesPerWord() const { return bytesPerWord_; }

  /// The problem of the first entry that can't be placed, with its
  /// address, or nothing.
  std::optional<MemoryInitFileProblem> put(const Entry& first, std::uint64_t count) {
    // The loop ends at the first address that can't be placed, so a huge `count` costs no more
    // steps than there are words or bytes to fill.
    for (std::uint64_t k = 0; k < count; ++k) {
      const auto address = first.address + std::int64_t(k);
      if (address < base_) return MemoryInitFileProblem{MemoryInitFileProblem::BelowBase{first.line, address, base_}};
      // The address is at least the base here, so the unsigned difference is exact even where a
      // signed one would overflow, as with a negative base and a very high address.
      const auto offset = std::uint64_t(address) - std::uint64_t(base_);
      const auto index = offset / std::uint64_t(bytesPerWord_);
      // This check must come before `words_` is indexed. It compares word indices, so with 2 bytes
      // per word and a depth of 4, offset 7 is the last that fits.
      if (index >= std::uint64_t(depth_)) {
        // Kept besides being returned, so that placeFrom can tell this problem from an
        // AddressOutOfRange that a reader made itself.
        outOfRange_ = MemoryInitFileProblem::AddressOutOfRange{first.line, address, depth_, std::nullopt};
        return MemoryInitFileProblem{*outOfRange_};
      }
      auto& word = words_[index];
      if (!bytes_) {
        if (first.value > mask_) return MemoryInitFileProblem{MemoryInitFileProblem::ValueTooWide{first.line, first.text, width_}};
        // A later entry for the same address replaces the earlier one.
        word = first.value;
      } else {
        // The byte's place within its word. At a width of 16, offset 5 is word 2, lane 1: little
        // shifts it by 8 bits, while big turns the lane into 0 and doesn't shift.
        auto lane = std::int64_t(offset % std::uint64_t(bytesPerWord_));
        if (order_ == MemoryInitFile::ByteOrder::big) lane = bytesPerWord_ - 1 - lane;
        const auto shift = 8 * lane;
        // Clears only this byte's lane, so the word's other bytes stay and a repeated address
        // overwrites. The value has to be below 256 or it would spill into the next lane; the byte
        // readers deliver nothing larger.
        word = (word & ~(std::uint64_t(0xFF) << shift)) | (first.value << shift);
        // The top byte may have fewer usable bits than 8. At a width of 12, 0x1F in lane 1 makes
        // 0x1F00, which is above 0xFFF.
        if (word > mask_) {
          auto text = first.text;
          // Binary entries carry no text, so the message gets the byte in hexadecimal, which is at
          // most two digits.
          if (text.empty()) {
            char buffer[4];
            text.assign(buffer, std::size_t(std::to_chars(buffer, buffer + 4, first.value, 16).ptr - buffer));
          }
          return MemoryInitFileProblem{MemoryInitFileProblem::ValueTooWide{first.line, text, width_}};
        }
      }
      // Counts a word once, however many bytes or repeated entries go into it.
      if (!set_[index]) ++used_;
      set_[index] = true;
    }
    return std::nullopt;
  }

  std::optional<MemoryInitFileProblem::AddressOutOfRange> outOfRange() const { return outOfRange_; }

  // Moves the words out, so it can be called only on a placement that is given up.
  MemoryInitFile::Image image(MemoryInitFile::Format format) && { return {std::move(words_), used_, format}; }

 private:
  std::int64_t bytesPerWord_;
  std::uint64_t mask_;
  std::int64_t width_;
  std::int64_t depth_;
  bool bytes_;
  MemoryInitFile::ByteOrder order_;
  std::int64_t base_;
  std::vector<std::uint64_t> words_;
  std::vector<bool> set_;
  std::int64_t used_ = 0;
  std::optional<MemoryInitFileProblem::AddressOutOfRange> outOfRange_;
};

/// The lowest and highest address over every entry of a reading.
struct AddressSpan {
  // The limits start the wrong way round, so the first entry sets both, and an untouched span can
  // be told by lowest > highest.
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  std::int64_t highest = std::numeric_limits<std::int64_t>::min();
  void add(const Entry& first, std::uint64_t count) {
    lowest = std::min(lowest, first.address);
    // `count` must be at least 1; the last entry of a run lies count - 1 after the first.
    highest = std::max(highest, first.address + std::int64_t(count - 1));
  }
  std::optional<std::int64_t> suggestion(std::int64_t bytesPerWord, std::int64_t depth) const {
    if (lowest > highest) return std::nullopt;
    // Rounds down to the start of a word, so that bytes keep their lanes. With 4 bytes per word, a
    // span from 4099 to 4110 gives 4096, and its last byte falls into word 3, which needs a depth
    // of at least 4.
    const auto candidate = lowest / bytesPerWord * bytesPerWord;
    if ((highest - candidate) / bytesPerWord < depth) return candidate;
    return std::nullopt;
  }
};

using Reader = std::function<std::optional<MemoryInitFileProblem>(const MemoryInitFile::Sink&)>;

/// Places what the reader reads; an address out of range reads the file
/// once more for the span behind the suggested base.
MemoryInitFile::Result<MemoryInitFile::Image> placeFrom(const Reader& read, MemoryInitFile::Format format,
                                                        std::int64_t width, std::int64_t depth,
                                                        MemoryInitFile::ByteOrder order, std::int64_t base,
                                                        bool emptyIsProblem) {
  // The reader may be run twice, so it has to deliver the same entries again on a second call.
  Placement placement(format, width, depth, order, base);
  // Set before placing, so that it tells whether the file held a value, not whether one fitted.
  bool any = false;
  if (auto problem = read([&](const Entry& first, std::uint64_t count) {
        any = true;
        return placement.put(first, count);
      })) {
    // Only a problem that came from the placement leads to a second reading. A MIF range longer
    // than its depth is reported by readMIF and passes through without a suggestion.
    if (auto outOfRange = placement.outOfRange(); outOfRange && *problem == MemoryInitFileProblem{*outOfRange}) {
      AddressSpan span;
      // The first reading stopped at the entry that didn't fit, so the addresses after it are
      // unknown. This sink only widens the span and lets the reader go on.
      read([&](const Entry& first, std::uint64_t count) -> std::optional<MemoryInitFileProblem> {
        span.add(first, count);
        return std::nullopt;
      });
      outOfRange->suggestedBase = span.suggestion(placement.bytesPerWord(), depth);
      return std::unexpected(MemoryInitFileProblem{*outOfRange});
    }
    return std::unexpected(*problem);
  }
  // load asks for this problem; place doesn't, so an empty list gives it an image of zeros with
  // `used` at 0.
  if (!any && emptyIsProblem) return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::Empty{}});
  return std::move(placement).image(format);
}

// Latin-1 bytes equal their code points, so 0xE9 becomes U+00E9, stored as the two bytes C3 A9. No
// byte needs more than two, hence the reserved size.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) Utf8::append(text, char32_t(static_cast<unsigned char>(c)));
  return text;
}

std::optional<MemoryInitFileProblem> readBinary(std::string_view bytes, const MemoryInitFile::Sink& sink) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (auto stop = sink(Entry{std::int64_t(i), static_cast<unsigned char>(bytes[i]), 0, {}}, 1)) return stop;
  return std::nullopt;
}

}  // namespace

// A relative path starts from the project folder, whichever access is given.
MemoryInitFile::Result<fs::path> MemoryInitFile::location(std::string_view path, const fs::path& projectRoot,
                                                          Access access) {
  const fs::path given = path.starts_with('/') ? fs::path(path) : projectRoot / fs::path(path);
  std::error_code error;
  // Resolves links and ".." in the part that exists and accepts a missing rest, so a file that
  // doesn't exist gets through here and fails on reading.
  const auto resolved = fs::weakly_canonical(given, error);
  if (error) return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::Unreadable{std::string(path)}});
  if (access == Access::userChosen) return resolved;
  // The root is resolved too, or a project folder reached through a link would never match the
  // resolved file.
  const auto root = fs::weakly_canonical(projectRoot, error);
  if (error) return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::Unreadable{std::string(path)}});
  // The comparison goes by path components, not by characters: for the root /p, the file /p2/a
  // gives "../p2/a" and counts as outside.
  const auto relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..")
    return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::OutsideProject{std::string(path)}});
  return resolved;
}

// The extension decides first, then the contents. ".hex" isn't among the extensions, as such a
// file may hold plain digits or Intel HEX records.
MemoryInitFile::Format MemoryInitFile::detectFormat(std::string_view path, std::string_view bytes,
                                                    std::int64_t width) {
  const auto extension = asciiLower(fs::path(path).extension().string());
  if (extension == ".bin") return Format::binary;
  if (extension == ".coe") return Format::coe;
  if (extension == ".mif") return Format::mif;
  if (extension == ".ihex" || extension == ".ihx" || extension == ".ihe" || extension == ".i86")
    return Format::intelHex;
  // Must come before the text checks below, which make sense only for text.
  if (bytes.find('\0') != std::string_view::npos || !Utf8::isValid(bytes)) return Format::binary;
  const auto first = bytes.find_first_not_of(" \t\r\n\v\f");
  if (first != std::string_view::npos && bytes[first] == ':') return Format::intelHex;
  const auto text = asciiLower(bytes);
  if (text.find("memory_initialization") != std::string::npos) return Format::coe;
  if (text.find("content") != std::string::npos && text.find("begin") != std::string::npos) return Format::mif;
  // A word of up to 8 bits takes one byte, so bytes and words would land at the same places.
  if (width < 9) return Format::hexWords;
  bool anyValue = false;
  for (const auto& token : tokens(bytes)) {
    // Addresses may have any number of digits and say nothing about the size of the values.
    if (token.text.starts_with('@')) continue;
    anyValue = true;
    // One value with more than two digits can't be a byte. At a width of 16, "0A 0B" is read as
    // bytes and "0A0B" as a word.
    if (std::ranges::count_if(token.text, [](char c) { return c != '_'; }) > 2) return Format::hexWords;
  }
  return anyValue ? Format::hexBytes : Format::hexWords;
}

MemoryInitFile::Result<std::optional<MemoryInitFile::Image>> MemoryInitFile::load(const MemoryRequest& request,
                                                                                  const fs::path& projectRoot,
                                                                                  Access access) {
  // No init file is a success without an image, unlike a file without values, which is a problem.
  if (!request.initFile || request.initFile->empty()) return std::nullopt;
  const auto& path = *request.initFile;
  // The checks come before every use, but a hand-edited project file
  // reaches the refresh unchecked, and the words are allocated by depth.
  if (request.depth < 1 || request.depth > MemoryRequest::maxDepth)
    return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::BadValue{0, "depth " + std::to_string(request.depth)}});
  if (request.width < 1 || request.width > MemoryRequest::maxWidth)
    return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::BadValue{0, "width " + std::to_string(request.width)}});
  const auto unreadable = std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::Unreadable{path}});
  const auto file = location(path, projectRoot, access);
  if (!file) return std::unexpected(file.error());
  const auto bytes = readFileLimited(*file, maxFileBytes);
  if (!bytes) return unreadable;
  const auto order = request.byteOrder.value_or(ByteOrder::little);
  const auto base = request.baseAddress.value_or(0);
  // A format set in the request wins over the detected one.
  const auto format = request.initFormat.value_or(detectFormat(path, *bytes, request.width));
  Reader read;
  // Declared out here because the reader refers to it and runs only later, in placeFrom.
  std::string text;
  if (format == Format::binary) {
    read = [&](const Sink& sink) { return readBinary(*bytes, sink); };
  } else {
    // The text readers get valid UTF-8 in either case, so a file with Latin-1 comments can still
    // be read.
    text = Utf8::isValid(*bytes) ? *bytes : latin1ToUtf8(*bytes);
    read = [&](const Sink& sink) -> std::optional<MemoryInitFileProblem> {
      switch (format) {
        case Format::hexWords: return readHex(text, false, sink);
        case Format::hexBytes: return readHex(text, true, sink);
        case Format::intelHex: return readIntelHex(text, sink);
        case Format::coe: return readCOE(text, sink);
        // Only mif is left here, as binary was handled above.
        default: return readMIF(text, request.width, sink);
      }
    };
  }
  auto image = placeFrom(read, format, request.width, request.depth, order, base, true);
  if (!image) return std::unexpected(image.error());
  return std::optional<Image>(std::move(*image));
}

MemoryInitFile::Result<MemoryInitFile::Image> MemoryInitFile::place(const std::vector<Entry>& entries, Format format,
                                                                    std::int64_t width, std::int64_t depth,
                                                                    ByteOrder byteOrder, std::int64_t base) {
  // Stops at the first refused entry, like the file readers, and can be run again for the span.
  const Reader read = [&](const Sink& sink) -> std::optional<MemoryInitFileProblem> {
    for (const auto& entry : entries)
      if (auto stop = sink(entry, 1)) return stop;
    return std::nullopt;
  };
  return placeFrom(read, format, width, depth, byteOrder, base, false);
}

std::optional<std::int64_t> MemoryInitFile::suggestedBase(const std::vector<Entry>& entries,
                                                          std::int64_t bytesPerWord, std::int64_t depth) {
  AddressSpan span;
  for (const auto& entry : entries) span.add(entry, 1);
  // The lower limit of 1 keeps the division in suggestion from dividing by zero.
  return span.suggestion(std::max<std::int64_t>(1, bytesPerWord), depth);
}

}  // namespace quarnel
