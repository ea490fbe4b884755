/*
 * Decodes a PNG in two stages. The chunks are first walked, checked by CRC and gathered into one
 * Chunks value, whose combination, zlib header and plausible size are then tested in that order,
 * since the later tests index and divide by what the earlier ones admit. Only then is a reduced
 * copy of the file built and handed to libpng, which writes straight into the rows of the result.
 * If libpng fails or warns of a bad data check, the image data is inflated a second time to find a
 * precise fault to report.
 */
#include "generation/images/PNGDecoder.hpp"

#include "support/Utf8.hpp"

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace quarnel {
namespace {

using PNGDecoderFailure = PNGDecoder::Failure;
using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> signature{137, 80, 78, 71, 13, 10, 26, 10};

std::uint32_t bigEndian32(Bytes bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
         std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
}

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// The inner call with a null pointer yields zlib's starting value, so an empty chunk gets a valid
// CRC too.
std::uint32_t crcOf(Bytes bytes) {
  return std::uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
};

/// What the chunks say, gathered before any check of their combination.
struct Chunks {
  // Stays empty until an IHDR is read; combinationFault turns that into a MissingChunk, and the
  // functions that run after it dereference the header unchecked.
  std::optional<Header> header;
  std::vector<std::uint8_t> palette;
  std::optional<std::vector<std::uint8_t>> transparency;
  std::vector<std::uint8_t> compressed;
};

// Returns nothing on success. A repeated IHDR, PLTE or tRNS replaces the earlier one, while IDAT
// pieces are appended, because one zlib stream may be split over several chunks at arbitrary
// bytes.
std::optional<PNGDecoderFailure> readChunk(Chunks& chunks, std::string_view type, Bytes data) {
  if (type == "IHDR") {
    // The fixed length must be settled first, as the lines below index up to data[12].
    if (data.size() != 13)
      return PNGDecoderFailure{PNGDecoderFailure::BadHeader{fmt::format("IHDR length {}", data.size())}};
    if (data[10] != 0 || data[11] != 0)
      return PNGDecoderFailure{PNGDecoderFailure::Unsupported{"compression or filter method"}};
    chunks.header = Header{bigEndian32(data, 0), bigEndian32(data, 4), data[8], data[9], data[12]};
  } else if (type == "PLTE") {
    chunks.palette.assign(data.begin(), data.end());
  } else if (type == "tRNS") {
    chunks.transparency.emplace(data.begin(), data.end());
  } else if (type == "IDAT") {
    chunks.compressed.insert(chunks.compressed.end(), data.begin(), data.end());
  } else if (!type.empty() && type.front() >= 'A' && type.front() <= 'Z') {
    return PNGDecoderFailure{PNGDecoderFailure::Unsupported{"critical chunk " + std::string(type)}};
  }
  return std::nullopt;
}

std::expected<Chunks, PNGDecoderFailure> readChunks(Bytes bytes) {
  if (bytes.size() < 8 || !std::equal(signature.begin(), signature.end(), bytes.begin()))
    return std::unexpected(PNGDecoderFailure{PNGDecoderFailure::NotPNG{}});
  Chunks chunks;
  // A chunk takes at least 12 bytes: length, type and CRC of 4 each. The check below keeps `at`
  // within the file, so the unsigned subtraction can't wrap. Fewer than 12 remaining bytes end the
  // walk without a failure.
  for (std::size_t at = 8; bytes.size() - at >= 12;) {
    // Held in 64 bits so that a length near 2^32 can't overflow the sum compared with the file's
    // size.
    const std::uint64_t length = bigEndian32(bytes, at);
    if (at + 12 + length > bytes.size()) return std::unexpected(PNGDecoderFailure{PNGDecoderFailure::Truncated{}});
    // The CRC covers the type and the data but not the length, so the view starts 4 bytes into the
    // chunk.
    const auto typed = bytes.subspan(at + 4, 4 + length);
    const std::string type =
        Utf8::repaired(std::string_view(reinterpret_cast<const char*>(typed.data()), 4));
    if (crcOf(typed) != bigEndian32(bytes, at + 8 + length))
      return std::unexpected(PNGDecoderFailure{PNGDecoderFailure::BadChecksum{type}});
    if (type == "IEND") break;
    if (auto failure = readChunk(chunks, type, typed.subspan(4))) return std::unexpected(*failure);
    at += 12 + length;
  }
  return chunks;
}

// The bit depths PNG allows for each colour type. Types outside this list are refused here, which
// is what lets samplesPerPixel index its table without a check.
bool depthAllowed(int colourType, int depth) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Runs before any size is computed from the header: the side limit bounds the later allocations,
// and the non-zero sides keep the rows from being empty.
std::optional<PNGDecoderFailure> combinationFault(const Chunks& chunks) {
  if (!chunks.header) return PNGDecoderFailure{PNGDecoderFailure::MissingChunk{"IHDR"}};
  if (chunks.compressed.empty()) return PNGDecoderFailure{PNGDecoderFailure::MissingChunk{"IDAT"}};
  const Header& h = *chunks.header;
  if (h.width == 0 || h.height == 0)
    return PNGDecoderFailure{PNGDecoderFailure::BadHeader{fmt::format("size {} × {}", h.width, h.height)}};
  if (h.width > PNGDecoder::maximumSide || h.height > PNGDecoder::maximumSide)
    return PNGDecoderFailure{PNGDecoderFailure::TooLarge{h.width, h.height}};
  if (!depthAllowed(h.colourType, h.depth))
    return PNGDecoderFailure{
        PNGDecoderFailure::BadHeader{fmt::format("colour type {} at {} bits", h.colourType, h.depth)}};
  if (h.interlace > 1)
    return PNGDecoderFailure{PNGDecoderFailure::BadHeader{fmt::format("interlace method {}", h.interlace)}};
  // Palette entries are 3 bytes each, so 10 bytes, for example, count as no usable palette.
  if (h.colourType == 3 && (chunks.palette.empty() || chunks.palette.size() % 3 != 0))
    return PNGDecoderFailure{PNGDecoderFailure::MissingChunk{"PLTE"}};
  return std::nullopt;
}

std::optional<PNGDecoderFailure> zlibHeaderFault(const std::vector<std::uint8_t>& stream) {
  // Six bytes are the 2 of the header and the 4 of the trailing Adler-32, which dataFault
  // subtracts without checking again. The low four bits must name deflate, 8, and the two bytes
  // read as one number must divide by 31: 0x78 0x9C is 30876 = 31 × 996.
  if (stream.size() < 6 || (stream[0] & 0x0F) != 8 || (stream[0] * 256 + stream[1]) % 31 != 0)
    return PNGDecoderFailure{PNGDecoderFailure::BadData{"zlib header"}};
  // A preset dictionary would put its identifier after the header, where dataFault expects the
  // deflate data to start.
  if ((stream[1] & 0x20) != 0) return PNGDecoderFailure{PNGDecoderFailure::Unsupported{"preset dictionary"}};
  return std::nullopt;
}

int samplesPerPixel(int colourType) {
  // Indexed by colour type; the zeros stand at 1 and 5, which depthAllowed refuses.
  constexpr std::array<int, 7> samples{1, 0, 3, 1, 2, 0, 4};
  return samples[std::size_t(colourType)];
}

struct Pass {
  std::uint32_t column, row, columnStep, rowStep;
};

// The seven passes of Adam7 interlacing, or a single pass over all pixels when the picture isn't
// interlaced.
std::vector<Pass> passesOf(int interlace) {
  if (interlace == 0) return {{0, 0, 1, 1}};
  return {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
}

/// The filtered rows of every pass, each with its filter byte, in stream order.
std::vector<std::uint64_t> rowLengths(const Header& h) {
  const std::uint64_t bitsPerPixel = std::uint64_t(samplesPerPixel(h.colourType)) * h.depth;
  std::vector<std::uint64_t> rows;
  for (const Pass& p : passesOf(h.interlace)) {
    // A small picture has no pixels in some passes, and those have no rows in the stream. Skipping
    // them also keeps the subtractions below from wrapping.
    if (h.width <= p.column || h.height <= p.row) continue;
    // Rounds up: a width of 5 in the pass that starts at column 4 with step 8 gives (5 - 4 + 7) /
    // 8 = 1 pixel.
    const std::uint64_t width = (h.width - p.column + p.columnStep - 1) / p.columnStep;
    const std::uint64_t height = (h.height - p.row + p.rowStep - 1) / p.rowStep;
    // One filter byte, then the pixels packed into whole bytes: 10 pixels of 1 bit take 1 + 17 / 8
    // = 3 bytes.
    rows.insert(rows.end(), height, 1 + (width * bitsPerPixel + 7) / 8);
  }
  return rows;
}

PNGDecoderFailure endsEarly() {
  return PNGDecoderFailure{PNGDecoderFailure::BadData{"the image data ends early"}};
}

// Deflate gives at most 1032 bytes for each byte it reads, so data shorter
// than the rows need by that measure can't hold them: a file of a few bytes
// that claims a large picture is refused before the picture's memory is
// taken.
constexpr std::uint64_t largestInflation = 1032;

bool tooShortForRows(const Chunks& chunks) {
  std::uint64_t needed = 0;
  for (const auto length : rowLengths(*chunks.header)) needed += length;
  // An 8-bit greyscale picture of 100 × 100 needs 100 × 101 = 10100 bytes. With 8 compressed bytes
  // the limit is 1032 × 9 = 9288 and it is refused; with 9 it is 10320 and libpng gets to try.
  return needed > largestInflation * (chunks.compressed.size() + 1);
}

/// Finds what is wrong with the image data once libpng has refused it,
/// inflating no more than the rows can hold so that a bomb stays cheap.
PNGDecoderFailure dataFault(const Chunks& chunks) {
  const auto rows = rowLengths(*chunks.header);
  std::uint64_t expected = 0;
  for (auto length : rows) expected += length;
  std::vector<std::uint8_t> inflated(expected);
  z_stream stream{};
  // Negative window bits select raw deflate, so zlib checks neither header nor Adler-32. The
  // header is skipped below and the checksum compared separately, which tells a bad checksum from
  // damaged deflate data.
  if (inflateInit2(&stream, -15) != Z_OK) return PNGDecoderFailure{PNGDecoderFailure::BadData{"deflate"}};
  const auto& compressed = chunks.compressed;
  stream.next_in = const_cast<Bytef*>(compressed.data() + 2);
  stream.avail_in = uInt(compressed.size() - 6);
  stream.next_out = inflated.data();
  stream.avail_out = uInt(inflated.size());
  int status = Z_OK;
  while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
  inflated.resize(stream.total_out);
  inflateEnd(&stream);
  if (status != Z_STREAM_END && status != Z_OK) return PNGDecoderFailure{PNGDecoderFailure::BadData{"deflate"}};
  // The checksum covers the whole output, so it can be compared only when the stream reached its
  // end, not when it stopped at a full buffer.
  if (status == Z_STREAM_END) {
    const auto adler = adler32(adler32(0, nullptr, 0), inflated.data(), uInt(inflated.size()));
    if (adler != bigEndian32(compressed, compressed.size() - 4))
      return PNGDecoderFailure{PNGDecoderFailure::BadData{"Adler-32"}};
  }
  std::uint64_t at = 0;
  for (auto length : rows) {
    if (at + length > inflated.size()) return endsEarly();
    // PNG defines filter types 0 to 4. The walk steps by row lengths, so `at` lands on a filter
    // byte each time.
    if (inflated[at] > 4)
      return PNGDecoderFailure{PNGDecoderFailure::BadData{fmt::format("filter type {}", inflated[at])}};
    at += length;
  }
  // Nothing specific was found, yet libpng refused the data, so the general fault is reported.
  return PNGDecoderFailure{PNGDecoderFailure::BadData{"deflate"}};
}

void putChunk(std::vector<std::uint8_t>& out, std::string_view type, Bytes data) {
  putBigEndian32(out, std::uint32_t(data.size()));
  // Marks where the type begins, after the length, so that the CRC spans the same bytes that
  // readChunks checks.
  const auto start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian32(out, crcOf(Bytes(out).subspan(start)));
}

/// The file as libpng expects it: chunks in their standard order, one
/// IDAT, no ancillary chunks, and transparency no longer than its use.
std::vector<std::uint8_t> cleanCopy(const Chunks& chunks) {
  const Header& h = *chunks.header;
  std::vector<std::uint8_t> out(signature.begin(), signature.end());
  std::vector<std::uint8_t> header;
  putBigEndian32(header, h.width);
  putBigEndian32(header, h.height);
  header.insert(header.end(), {std::uint8_t(h.depth), std::uint8_t(h.colourType), 0, 0,
                               std::uint8_t(h.interlace)});
  putChunk(out, "IHDR", header);
  // At most 256 entries of 3 bytes; a longer palette is cut.
  const std::size_t paletteBytes = std::min<std::size_t>(chunks.palette.size(), 768);
  if (h.colourType == 3) putChunk(out, "PLTE", Bytes(chunks.palette).first(paletteBytes));
  if (chunks.transparency) {
    // Greyscale needs one 2-byte sample and RGB three, while a palette takes one alpha byte per
    // entry. Types 4 and 6 carry their own alpha, so their tRNS is dropped.
    const std::size_t keep = h.colourType == 0   ? 2
                             : h.colourType == 2 ? 6
                             : h.colourType == 3 ? paletteBytes / 3
                                                 : 0;
    // A palette's tRNS may be shorter than the palette, but the other types need their full length
    // or lose the chunk. With 4 palette entries, 6 alpha bytes are cut to 4.
    if (keep > 0 && chunks.transparency->size() >= (h.colourType == 3 ? 1 : keep))
      putChunk(out, "tRNS",
               Bytes(*chunks.transparency).first(std::min(keep, chunks.transparency->size())));
  }
  putChunk(out, "IDAT", chunks.compressed);
  putChunk(out, "IEND", {});
  return out;
}

// Passed to libpng both as the input source and as the error pointer, so that the callbacks share
// it without globals.
struct Reading {
  Bytes bytes;
  std::size_t at = 0;
  bool dataCheckFailed = false;
};

void readBytes(png_structp png, png_bytep out, std::size_t count) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (reading->bytes.size() - reading->at < count) png_error(png, "Read beyond the end");
  std::memcpy(out, reading->bytes.data() + reading->at, count);
  reading->at += count;
}

// libpng requires that an error handler never returns. The text is dropped because dataFault works
// out the reason itself.
void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Reading goes on after a warning, so a failed data check is only noted here and decode refuses
// the picture afterwards.
void onWarning(png_structp png, png_const_charp text) {
  if (std::strstr(text, "data check") != nullptr)
    static_cast<Reading*>(png_get_error_ptr(png))->dataCheckFailed = true;
}

/// Kept free of objects with destructors: libpng leaves by longjmp.
bool readWithLibpng(Reading& reading, std::uint32_t width, png_bytep* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Volatile because a plain local changed after setjmp has an indeterminate value once longjmp
  // has returned there.
  volatile bool done = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reading, readBytes);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, PNGDecoder::maximumSide, PNGDecoder::maximumSide);
    png_set_check_for_invalid_index(png, -1);
    png_read_info(png, info);
    // Together these turn each colour type and depth into 8-bit RGBA: palettes, small samples and
    // tRNS are expanded, 16 bits scaled to 8, grey spread over three channels and an opaque alpha
    // added where there is none.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers lead to exactly width × 4 bytes each, so a differing row size must stop the
    // reading before libpng writes.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "row size");
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    done = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return done;
}

}  // namespace

std::expected<RGBAImage, PNGDecoderFailure> PNGDecoder::decode(std::span<const std::uint8_t> bytes) {
  auto chunks = readChunks(bytes);
  if (!chunks) return std::unexpected(chunks.error());
  if (auto fault = combinationFault(*chunks)) return std::unexpected(*fault);
  if (auto fault = zlibHeaderFault(chunks->compressed)) return std::unexpected(*fault);
  if (tooShortForRows(*chunks)) return std::unexpected(endsEarly());
  const Header& h = *chunks->header;
  const auto copy = cleanCopy(*chunks);
  // Taken only after the side and length checks. The row pointers below lead into this vector, so
  // it must not be resized until the reading is over.
  RGBAImage image{h.width, h.height,
                  std::vector<std::uint8_t>(std::size_t(h.width) * h.height * 4)};
  std::vector<png_bytep> rows(h.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.pixels.data() + y * h.width * 4;
  // Only views `copy`, which therefore has to outlive the reading.
  Reading reading{copy};
  if (!readWithLibpng(reading, h.width, rows.data()) || reading.dataCheckFailed)
    return std::unexpected(dataFault(*chunks));
  return image;
}

std::string PNGDecoder::Failure::message() const {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        // The closing else serves Truncated; a case added to the variant without a branch of its
        // own would get that text.
        if constexpr (std::is_same_v<T, BadChecksum>)
          return fmt::format("The PNG chunk {} fails its checksum.", c.chunk);
        else if constexpr (std::is_same_v<T, BadHeader>)
          return fmt::format("The PNG header is malformed ({}).", c.text);
        else if constexpr (std::is_same_v<T, MissingChunk>)
          return fmt::format("The PNG file lacks a usable {} chunk.", c.text);
        else if constexpr (std::is_same_v<T, BadData>)
          return fmt::format("The PNG image data is damaged ({}).", c.text);
        else if constexpr (std::is_same_v<T, Unsupported>)
          return fmt::format("The PNG file uses an unsupported feature ({}).", c.text);
        else if constexpr (std::is_same_v<T, TooLarge>)
          return fmt::format("The PNG picture of {} × {} pixels is larger than {} on a side.",
                             c.width, c.height, maximumSide);
        else if constexpr (std::is_same_v<T, NotPNG>)
          return "The file is not a PNG picture.";
        else
          return "The PNG file ends in the middle of a chunk.";
      },
      value);
}

}  // namespace quarnel
