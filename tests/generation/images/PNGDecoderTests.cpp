/*
 * Checks the PNG decoder on small files put together in memory, from the signature down to each
 * filter byte. Valid pictures must come out as exact RGBA bytes, and damaged ones must give the
 * exact failure with its details. The tables pair a file with its result, and one loop runs each
 * table. The chunk and zlib helpers compute correct checksums, so a test that wants a wrong one
 * changes a byte after the file is built.
 */
#include "generation/images/PNGDecoder.hpp"

#include "generation/images/PNGTesting.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace quarnel {
namespace {

using namespace test;
using PNGDecoderFailure = PNGDecoder::Failure;

/// A one-chunk picture whose rows all use filter 0.
PNGBytes picture(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                 const std::vector<PNGBytes>& rows, std::initializer_list<PNGBytes> extra = {}) {
  // Each row gets its filter byte first, so the row {90, 30} goes into the stream as 0, 90, 30.
  PNGBytes raw;
  for (const auto& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // IEND is held back here because the extra chunks, such as PLTE and tRNS, and then the image
  // data have to come before it.
  PNGBytes out = pngFile({ihdr(width, height, depth, colourType)}, false);
  for (const auto& chunk : extra) out.insert(out.end(), chunk.begin(), chunk.end());
  const auto data = pngChunk("IDAT", zlibStream(raw));
  const auto end = pngChunk("IEND", {});
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

std::expected<RGBAImage, PNGDecoderFailure> decode(const PNGBytes& bytes) {
  return PNGDecoder::decode(bytes);
}

// The pixels are the whole expected output, four bytes for each pixel, row after row.
struct PixelCase {
  const char* what;
  PNGBytes file;
  std::vector<std::uint8_t> pixels;
};

TEST(PNGDecoder, ExpandsEveryColourTypeToRGBA) {
  // The 16-bit greys show the rounding (v × 255 + 32767) / 65535: 0x7FFF gives 127 and 0x0080
  // falls just short of 1 and gives 0. The palette byte holds the indices 0, 1 and 3. Entry 0
  // takes alpha 7 from tRNS, entry 1 has no alpha there and is opaque, and index 3 lies past the
  // two entries and becomes opaque black. In the RGB case tRNS has two bytes for each sample, so
  // 0, 4, 0, 5, 0, 6 makes the colour 4, 5, 6 transparent.
  const PixelCase cases[] = {
      {"16-bit grey rounds to 8 bits",
       picture(3, 1, 16, 0, {{0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x80}}),
       {127, 127, 127, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"1-bit grey with a transparent value",
       picture(2, 1, 1, 0, {{0x80}}, {pngChunk("tRNS", {0, 1})}),
       {255, 255, 255, 0, 0, 0, 0, 255}},
      {"2-bit palette with alpha and an index beyond the palette",
       picture(3, 1, 2, 3, {{0b00'01'11'00}},
               {pngChunk("PLTE", {10, 20, 30, 40, 50, 60}), pngChunk("tRNS", {7})}),
       {10, 20, 30, 7, 40, 50, 60, 255, 0, 0, 0, 255}},
      {"RGB with a transparent colour",
       picture(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}, {pngChunk("tRNS", {0, 4, 0, 5, 0, 6})}),
       {1, 2, 3, 255, 4, 5, 6, 0}},
      {"grey and alpha", picture(1, 1, 8, 4, {{90, 30}}), {90, 90, 90, 30}},
      {"16-bit RGBA",
       picture(1, 1, 16, 6, {{0xFF, 0xFF, 0, 0, 0x80, 0x00, 0, 0x80}}),
       {255, 0, 128, 0}},
      {"ancillary chunk skipped",
       picture(1, 1, 8, 0, {{42}}, {pngChunk("teXt", {1, 2, 3}), pngChunk("PLTE", {1})}),
       {42, 42, 42, 255}},
  };
  for (const auto& c : cases) {
    auto image = decode(c.file);
    // The loop stops here on a failure, because reading the pixels of a result that holds an error
    // is undefined.
    ASSERT_TRUE(image) << c.what << ": " << image.error().message();
    EXPECT_EQ(image->pixels, c.pixels) << c.what;
  }
}

TEST(PNGDecoder, ReadsAdam7PassesIntoPlace) {
  // A 3 × 3 grey picture whose pixel (x, y) is 3y + x, in the order of the
  // seven passes.
  const PNGBytes raw{0, 0, 0, 2, 0, 6, 8, 0, 1, 0, 7, 0, 3, 4, 5};
  // The stream holds pass 1 (pixel 0), pass 4 (2), pass 5 (6 and 8), pass 6 (1, then 7 in a row of
  // its own) and pass 7 (3, 4, 5), each row after its filter byte. Passes 2 and 3 start at column
  // 4 and row 4, so they have no pixels here and no filter bytes either. A decoder that read a
  // filter byte for them would lose its place.
  auto image = decode(pngFile({ihdr(3, 3, 8, 0, 1), pngChunk("IDAT", zlibStream(raw))}));
  ASSERT_TRUE(image) << image.error().message();
  for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(image->pixels[i * 4], i);

  // In a 1 × 1 picture only the first pass has a pixel, and the other six must take nothing from
  // the stream.
  auto single = decode(pngFile({ihdr(1, 1, 8, 0, 1), pngChunk("IDAT", zlibStream({0, 77}))}));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->pixels, (std::vector<std::uint8_t>{77, 77, 77, 255}));
}

TEST(PNGDecoder, AcceptsChunksInAnyOrderAndStrayBytes) {
  const auto stream = zlibStream({0, 11, 22});
  const PNGBytes first(stream.begin(), stream.begin() + 4);
  const PNGBytes rest(stream.begin() + 4, stream.end());
  // The zlib stream is cut after four bytes and the header stands between the halves, so the data
  // has to be joined and can be decoded only once the chunks are read. There is no IEND.
  auto split = pngFile({pngChunk("IDAT", first), ihdr(2, 1, 8, 0), pngChunk("IDAT", rest)}, false);
  // Eleven bytes are one fewer than the length, type and checksum of an empty chunk, so they can't
  // be a chunk and are passed over.
  split.insert(split.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  auto image = decode(split);
  ASSERT_TRUE(image) << image.error().message();
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{11, 11, 11, 255, 22, 22, 22, 255}));

  // 16384 is the widest picture taken, since 16385 fails as TooLarge below. At one bit a pixel its
  // row is 2048 bytes.
  auto wide = decode(picture(16384, 1, 1, 0, {PNGBytes(2048, 0)}));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 16384);
}

struct FailureCase {
  const char* what;
  PNGBytes file;
  PNGDecoderFailure failure;
};

// The file is taken by value, so the caller's copy stays whole for the next case. The position
// must lie inside the file.
PNGBytes withByte(PNGBytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The size in the header and the length of the data are not compared here, so a case can make them
// disagree.
PNGBytes rawData(const PNGBytes& zlib, std::uint32_t width = 1, std::uint32_t height = 1) {
  return pngFile({ihdr(width, height, 8, 0), pngChunk("IDAT", zlib)});
}

TEST(PNGDecoder, RefusesDamagedFilesWithTheirFault) {
  const PNGBytes signature{137, 80, 78, 71, 13, 10, 26, 10};
  const auto good = picture(1, 1, 8, 0, {{5}});
  // The signature takes 8 bytes and the header chunk 12 + 13, so this cuts off the last byte of
  // the header's checksum.
  auto truncated = good;
  truncated.resize(8 + 12 + 13 - 1);
  // A zlib stream ends with its Adler-32, so one flipped bit there leaves the compressed data
  // itself intact.
  auto badAdler = zlibStream({0, 5});
  badAdler.back() ^= 1;
  auto damaged = zlibStream(PNGBytes(64, 0));
  damaged[2] = 0xFF;  // a reserved block type
  // Each file is meant to reach one check. Byte 8 + 8 + 2 lies in the width, so the header's
  // checksum no longer matches. 0x78 0xBB is a valid zlib header (30907 = 31 × 997) with the
  // dictionary bit set. The filter case has the rows {0, 1} and {5, 2}, and 5 is above the highest
  // filter type, 4. A 2 × 2 grey picture needs 2 × (1 + 2) = 6 bytes, and the last case has 5.
  const FailureCase cases[] = {
      {"short", {137, 80, 78}, {PNGDecoderFailure::NotPNG{}}},
      {"wrong signature", withByte(good, 1, 'Q'), {PNGDecoderFailure::NotPNG{}}},
      {"signature only", signature, {PNGDecoderFailure::MissingChunk{"IHDR"}}},
      {"chunk past the end", truncated, {PNGDecoderFailure::Truncated{}}},
      {"header checksum", withByte(good, 8 + 8 + 2, 9), {PNGDecoderFailure::BadChecksum{"IHDR"}}},
      {"critical unknown",
       pngFile({pngChunk("QxYz", {})}),
       {PNGDecoderFailure::Unsupported{"critical chunk QxYz"}}},
      {"header length",
       pngFile({pngChunk("IHDR", PNGBytes(12))}),
       {PNGDecoderFailure::BadHeader{"IHDR length 12"}}},
      {"no data", pngFile({ihdr(1, 1, 8, 0)}), {PNGDecoderFailure::MissingChunk{"IDAT"}}},
      {"zero width", rawData(zlibStream({0}), 0, 1), {PNGDecoderFailure::BadHeader{"size 0 × 1"}}},
      {"too wide", rawData(zlibStream({0}), 16385, 2), {PNGDecoderFailure::TooLarge{16385, 2}}},
      {"depth",
       pngFile({ihdr(1, 1, 4, 2), pngChunk("IDAT", zlibStream({0, 1}))}),
       {PNGDecoderFailure::BadHeader{"colour type 2 at 4 bits"}}},
      {"interlace",
       pngFile({ihdr(1, 1, 8, 0, 2), pngChunk("IDAT", zlibStream({0, 1}))}),
       {PNGDecoderFailure::BadHeader{"interlace method 2"}}},
      {"short palette",
       picture(1, 1, 8, 3, {{0}}, {pngChunk("PLTE", {1, 2, 3, 4})}),
       {PNGDecoderFailure::MissingChunk{"PLTE"}}},
      {"zlib header",
       rawData(withByte(zlibStream({0, 5}), 0, 0x79)),
       {PNGDecoderFailure::BadData{"zlib header"}}},
      {"dictionary",
       rawData(PNGBytes{0x78, 0xBB, 1, 2, 3, 4, 5, 6}),
       {PNGDecoderFailure::Unsupported{"preset dictionary"}}},
      {"deflate", rawData(damaged, 7, 7), {PNGDecoderFailure::BadData{"deflate"}}},
      {"Adler-32", rawData(badAdler), {PNGDecoderFailure::BadData{"Adler-32"}}},
      {"filter type", rawData(zlibStream({0, 1, 5, 2}), 1, 2), {PNGDecoderFailure::BadData{"filter type 5"}}},
      {"ends early",
       rawData(zlibStream({0, 1, 2, 0, 3}), 2, 2),
       {PNGDecoderFailure::BadData{"the image data ends early"}}},
  };
  for (const auto& c : cases) {
    auto image = decode(c.file);
    ASSERT_FALSE(image) << c.what;
    // The failures are compared with their details, so the right kind with the wrong chunk name or
    // size fails too.
    EXPECT_EQ(image.error(), c.failure) << c.what << ": " << image.error().message();
  }
}

// 66 bytes that claim 11,010 × 15,873 pixels would take 1.4 GB to find
// out that their data ends early.
TEST(PNGDecoder, RefusesASmallFileClaimingALargePictureWithoutItsMemory) {
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  // Both sides are below the 16384 limit, so the size check lets the header pass and only the four
  // bytes of data can give the file away.
  const auto image = decode(rawData(zlibStream({0, 1, 2, 3}), 11010, 15873));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), (PNGDecoderFailure{PNGDecoderFailure::BadData{"the image data ends early"}}));
  // On Linux ru_maxrss is the peak in kilobytes, so the bound is 64 MiB. A peak never falls, so
  // the difference is what decoding added above the earlier one.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes taken";
}

}  // namespace
}  // namespace quarnel
