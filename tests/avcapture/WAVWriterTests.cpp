/*
 * Tests WAVWriter and AudioAnalysis::readWAV, partly against each other: recordings are written to
 * a temporary folder, checked byte by byte and read back. The writer's tests also cover refusal to
 * follow links or replace files. The reader then gets a table of hand-built files, put together by
 * the helpers below, most of which it must refuse.
 */
#include "avcapture/AudioAnalysis.hpp"
#include "avcapture/WAVWriter.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

std::uint32_t little32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte comes first because char may be signed: 0xFE would otherwise
  // widen to a negative number and set all the higher bits. The caller must make sure that four
  // bytes exist at the offset.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(bytes[offset + std::size_t(i)])) << (8 * i);
  return value;
}

// Builds the id, a little-endian 32-bit size and the body. Passing a size replaces the true
// length, which lets a case claim more data than it has. No pad byte is added after an odd body,
// so the caller has to append it.
std::string wavChunk(std::string_view id, std::string_view body, std::optional<std::uint32_t> size = std::nullopt) {
  std::string bytes(id);
  const std::uint32_t length = size.value_or(std::uint32_t(body.size()));
  for (int i = 0; i < 4; ++i) bytes.push_back(char((length >> (8 * i)) & 0xFF));
  return bytes + std::string(body);
}

// Cuts the 16-byte format body out of the writer's own header, where it follows the 12-byte RIFF
// head and the 8-byte chunk head, then patches the low bytes of the format code and the bit depth.
// The other fields keep their 16-bit values, even for 24 or 32 bits.
std::string wavFormat(int code, int channels, int rate, int bits) {
  std::string body = WAVWriter::header(rate, channels, 0).substr(20, 16);
  body[0] = char(code);
  body[14] = char(bits);
  return body;
}

// The RIFF size leaves out its own 8-byte head: 44 - 8 = 36. A stereo frame takes 2 * 2 = 4 bytes,
// which gives the byte rate of 48000 * 4. The missing folders a/b are made by the writer.
TEST(WAVWriterTest, EmptyRecordingHasTheCanonicalHeader) {
  test::TempFolder folder;
  auto writer = WAVWriter::create(FolderBoundary(folder.path()), folder.path() / "a/b/audio.wav", 48000, 2);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->finish());
  const std::string bytes = folder.read("a/b/audio.wav");
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(little32(bytes, 4), 36u);
  EXPECT_EQ(little32(bytes, 28), 48000u * 4);
  EXPECT_EQ(bytes[32], 4);
  EXPECT_EQ(little32(bytes, 40), 0u);
}

// The capture's folder in a clone may be a link to a folder of the user's:
// the recording is refused by the link's name and writes nothing there.
TEST(WAVWriterTest, ARecordingNeverGoesThroughALinkOutOfTheProject) {
  test::TempFolder folder;
  test::TempFolder outside;
  std::filesystem::create_directories(folder.path() / "build/.reports");
  std::filesystem::create_directory_symlink(outside.path(), folder.path() / "build/.reports/hdmi");
  auto writer =
      WAVWriter::create(FolderBoundary(folder.path()), folder.path() / "build/.reports/hdmi/audio.wav", 48000, 2);
  ASSERT_FALSE(writer);
  // The message has to name the link itself, not the audio file beneath it.
  EXPECT_NE(writer.error().message().find((folder.path() / "build/.reports/hdmi").string() + "\u201d: It's a link"),
            std::string::npos)
      << writer.error().message();
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(WAVWriterTest, AppendsWholeFramesAndReadsBack) {
  test::TempFolder folder;
  auto writer = WAVWriter::create(FolderBoundary(folder.path()), folder.path() / "audio.wav", 48000, 2);
  ASSERT_TRUE(writer);
  auto& w = **writer;
  ASSERT_TRUE(w.append(std::vector<std::int16_t>{-2, 256, 3, 4, 5}));  // the fifth sample is dropped
  EXPECT_EQ(w.frames(), 2);
  // A lone sample is no whole stereo frame. It is not joined with the fifth sample dropped above
  // either, so the count stays at 2.
  ASSERT_TRUE(w.append(std::vector<std::int16_t>{9}));
  EXPECT_EQ(w.frames(), 2);
  ASSERT_TRUE(w.append(std::vector<std::int16_t>(4798 * 2, 7)));
  ASSERT_TRUE(w.finish());
  const std::string bytes = folder.read("audio.wav");
  // 2 + 4798 = 4800 frames of 4 bytes are 19200 bytes of data, and the RIFF size adds 36 to that.
  EXPECT_EQ(little32(bytes, 4), 19236u);
  EXPECT_EQ(little32(bytes, 40), 19200u);
  // Samples are stored low byte first: -2 is 0xFFFE, written FE FF, and 256 is 0x0100, written 00
  // 01.
  EXPECT_EQ(bytes.substr(44, 4), std::string("\xFE\xFF\x00\x01", 4));
  const auto read = AudioAnalysis::readWAV(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sampleRate, 48000);
  EXPECT_EQ(read->channels, 2);
  ASSERT_EQ(read->samples.size(), 9600u);
  EXPECT_EQ(read->samples[0], -2);
  EXPECT_EQ(read->samples[1], 256);
}

TEST(WAVWriterTest, NeverReplacesAnExistingFile) {
  test::TempFolder folder;
  folder.write("audio.wav", "keep me");
  const auto writer = WAVWriter::create(FolderBoundary(folder.path()), folder.path() / "audio.wav", 48000, 2);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error(), WAVWriter::Failure{WAVWriter::Failure::CannotCreate{"audio.wav"}});
  EXPECT_EQ(folder.read("audio.wav"), "keep me");
}

struct ReadCase {
  std::string name;
  std::string bytes;
  // No value means that the reader must refuse the file.
  std::optional<std::vector<std::int16_t>> samples;
};

class WAVReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(WAVReadTest, ReadsOrRefuses) {
  const auto read = AudioAnalysis::readWAV(GetParam().bytes);
  if (!GetParam().samples) {
    EXPECT_FALSE(read);
    return;
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(read->samples, *GetParam().samples);
}

const std::string wavFormatBody = wavFormat(1, 1, 8000, 16);
// The explicit length of 4 is needed because the text holds zero bytes, at which a plain literal
// would be cut off. It encodes the samples 1 and 2.
const std::string wavDataChunk = wavChunk("data", std::string("\x01\x00\x02\x00", 4));

// A data chunk that claims more than the file holds is read as far as whole samples go: of the
// three bytes 05 00 06, the first two give 5 and the last is dropped. Format code 3, 24 bits, data
// ahead of its format and a missing data chunk are refused. ElevenBytes is one byte short of the
// 12-byte RIFF and WAVE head.
INSTANTIATE_TEST_SUITE_P(
    Files, WAVReadTest,
    testing::Values(
        ReadCase{"Plain", wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormatBody) + wavDataChunk), std::vector<std::int16_t>{1, 2}},
        // An odd chunk is followed by its pad byte.
        ReadCase{"OddChunkPadded", wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormatBody) + wavChunk("LIST", "abc") + std::string(1, '\0') + wavDataChunk),
                 std::vector<std::int16_t>{1, 2}},
        ReadCase{"DataLongerThanFile",
                 wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormatBody) + wavChunk("data", std::string("\x05\x00\x06", 3), 1000)),
                 std::vector<std::int16_t>{5}},
        ReadCase{"Float", wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormat(3, 1, 8000, 32)) + wavDataChunk), std::nullopt},
        ReadCase{"TwentyFourBits", wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormat(1, 1, 8000, 24)) + wavDataChunk), std::nullopt},
        ReadCase{"DataBeforeFormat", wavChunk("RIFF", "WAVE" + wavDataChunk + wavChunk("fmt ", wavFormatBody)), std::nullopt},
        ReadCase{"RIFX", "RIFX" + std::string(8, '\0') + "WAVE" + wavDataChunk, std::nullopt},
        ReadCase{"ElevenBytes", std::string("RIFF\0\0\0\0WAV", 11), std::nullopt},
        // A chunk size that would wrap a 32-bit offset back to the start used to walk forever.
        ReadCase{"WrappingChunkSize",
                 wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormatBody) + wavChunk("JUNK", "", 0xFFFFFFF0u) + wavDataChunk), std::nullopt},
        ReadCase{"NoDataChunk", wavChunk("RIFF", "WAVE" + wavChunk("fmt ", wavFormatBody)), std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
