/*
 * Checks the vxJTAG wire format on plain bytes, with no adapter or thread. Frames are encoded and
 * fed back through FrameReader, whole, cut and behind garbage; reply decoders get valid, truncated
 * and random data; payload builders are compared byte by byte. Numbers are little-endian
 * throughout, and a frame is an 8-byte header (command, sequence, 16-bit flags, 32-bit length)
 * followed by its payload. FrameReader keeps unfinished bytes between feeds, so the order of the
 * chunks matters.
 */
#include "jtag/VXJTAG.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quarnel {
namespace {

using namespace VXJTAG;

// Builds the frame by hand rather than through Frame::encoded(), so that a test can also give it
// flags the reader must refuse.
Bytes frameBytes(std::uint8_t command, std::uint16_t flags, std::uint32_t length, std::uint8_t sequence = 7) {
  Bytes bytes{command, sequence, std::uint8_t(flags), std::uint8_t(flags >> 8)};
  const auto size = littleEndianBytes32(length);
  bytes.insert(bytes.end(), size.begin(), size.end());
  bytes.resize(bytes.size() + length, 0xA5);
  return bytes;
}

TEST(VXJTAGFrames, EncodeAndReadBack) {
  const Frame frame{0x13, 9, 2, {1, 2, 3}};
  EXPECT_EQ(frame.encoded(), (Bytes{0x13, 9, 2, 0, 3, 0, 0, 0, 1, 2, 3}));
  FrameReader reader;
  const auto bytes = frame.encoded();
  // The header alone announces 3 payload bytes, so the reader holds it back until they arrive.
  EXPECT_TRUE(reader.feed(std::span(bytes).first(8)).empty());
  EXPECT_EQ(reader.feed(std::span(bytes).subspan(8)), std::vector<Frame>{frame});
  EXPECT_TRUE(reader.buffer.empty());
}

TEST(VXJTAGFrames, SeveralFramesAndACutOneInOneChunk) {
  Bytes chunk = Frame{0x01, 1, 0, {0}}.encoded();
  const auto second = Frame{0x20, 2, 0, {0, 0, 0, 0}}.encoded();
  const auto third = Frame{0x32, 3, 0, Bytes(20, 1)}.encoded();
  chunk.insert(chunk.end(), second.begin(), second.end());
  chunk.insert(chunk.end(), third.begin(), third.begin() + 10);
  FrameReader reader;
  const auto frames = reader.feed(chunk);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].sequence, 1);
  EXPECT_EQ(frames[1].sequence, 2);
  // The third frame is 28 bytes long. Its first 10 stay buffered, and the remaining 18 complete
  // it.
  EXPECT_EQ(reader.buffer.size(), 10u);
  EXPECT_EQ(reader.feed(std::span(third).subspan(10)).size(), 1u);
}

// On an invalid header the reader drops a single byte and tries again at the next one, because a
// real frame may begin inside the bytes it distrusts. The good frame behind the prefix must
// survive, and skipped must equal the prefix length.
TEST(VXJTAGFrames, ResynchronisesPastInvalidHeaders) {
  struct Case {
    Bytes prefix;
    std::int64_t skipped;
  };
  // In the third case 0x13 fails on its length, 0x0612 = 1554. The 0x12 at offset 4 then looks
  // like a command too, but its length field would be the next frame's first four bytes,
  // 0x00030712, which is also too long, so the whole prefix goes.
  const Case cases[] = {
      {{0x00, 0x00, 0x00}, 3},
      {frameBytes(0x12, 4, 0), 8},                   // flags 4: dropped byte by byte
      {{0x13, 0, 0, 0, 0x12, 0x06, 0, 0}, 8},        // length 1554
      {{0x99, 0x13, 0x00}, 3},                       // unknown code
  };
  for (const auto& c : cases) {
    FrameReader reader;
    Bytes chunk = c.prefix;
    const auto frame = frameBytes(0x12, 3, 2);
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    const auto frames = reader.feed(chunk);
    ASSERT_EQ(frames.size(), 1u) << testing::PrintToString(c.prefix);
    EXPECT_EQ(frames[0].flags, 3);
    EXPECT_EQ(reader.skipped, c.skipped) << testing::PrintToString(c.prefix);
  }
  // 1553 is the longest payload accepted. The frame has 1561 bytes, so after 1560 the reader must
  // wait for the last one without skipping anything.
  FrameReader longest;
  const auto frame = frameBytes(0x13, 0, 1553);
  EXPECT_TRUE(longest.feed(std::span(frame).first(1560)).empty());
  EXPECT_EQ(longest.feed(std::span(frame).subspan(1560)).size(), 1u);
  EXPECT_EQ(longest.skipped, 0);
}

// Random bytes never crash the reader or yield a frame it should refuse.
TEST(VXJTAGFrames, RandomBytesGiveOnlyValidFrames) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. One reader
  // serves all rounds, which also tests frames that straddle chunks.
  std::mt19937 random(30);
  FrameReader reader;
  for (int round = 0; round < 200; ++round) {
    Bytes chunk(random() % 300);
    // About a quarter of the bytes are drawn from below 0x34, the range of the command codes, so
    // that plausible headers turn up often enough.
    for (auto& byte : chunk) byte = std::uint8_t(random() % 4 == 0 ? random() % 0x34 : random());
    for (const auto& frame : reader.feed(chunk)) {
      EXPECT_TRUE(commandFromCode(frame.command));
      EXPECT_LE(frame.flags, 3);
      EXPECT_LE(frame.payload.size(), maxReceivedPayload);
    }
  }
}

// Decoders give a value or a failure for any bytes, never a partial result.
TEST(VXJTAGReplies, RandomDataNeverBreaksTheDecoders) {
  std::mt19937 random(107);
  for (int round = 0; round < 5000; ++round) {
    Bytes data(random() % 40);
    // Small values are favoured so that counts and lengths sometimes fit the data and the decoders
    // get past their first check.
    for (auto& byte : data) byte = std::uint8_t(random() % 3 == 0 ? random() % 8 : random());
    // A decoded value must account for the whole input: 17 fixed bytes plus the serial here, and a
    // count byte, 4 bytes per IDCODE and a 2-byte IR length for the chain.
    if (const auto info = Info::decode(data)) { EXPECT_EQ(info->serial.size() + 17, data.size()); }
    if (const auto chain = decodeChain(data)) { EXPECT_EQ(chain->idcodes.size() * 4 + 3, data.size()); }
    (void)decodeBatch(data);
    (void)StreamFrame::decode(data, random() % 64, random() % 2);
  }
}

TEST(VXJTAGReplies, StatusByteAndInfo) {
  EXPECT_EQ(replyData(Command::setTCK, Bytes{0, 1, 2}), (Bytes{1, 2}));
  // Without a status byte there is neither success nor refusal, so an empty reply is a bad
  // payload.
  EXPECT_EQ(replyData(Command::setTCK, Bytes{}).error(), ProtocolError{ProtocolError::BadPayload{Command::setTCK}});
  const auto refused = replyData(Command::chainDetect, Bytes{4});
  EXPECT_EQ(refused.error(), (ProtocolError{ProtocolError::Refused{Command::chainDetect, 4}}));
  EXPECT_EQ(refused.error().message(), "The adapter refused chainDetect: it sees no target voltage.");

  // After the version, revision and capabilities come 0x1000 = 4096 scan bits, 0x0600 = 1536
  // payload bytes, 0x0200 = 512 response bytes, and the serial's length before its characters.
  Bytes info{0x02, 0x01, 3, 0, 0x20, 0, 0, 0, 0x00, 0x10, 0, 0, 0x00, 0x06, 0x00, 0x02, 2, 'A', 'B'};
  const auto decoded = Info::decode(info);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->firmwareVersion, 0x0102);
  EXPECT_EQ(decoded->hardwareRevision, 3);
  EXPECT_TRUE(decoded->streamsCellMask());
  EXPECT_EQ(decoded->maxScanBits, 4096);
  EXPECT_EQ(decoded->maxPayload, 1536);
  EXPECT_EQ(decoded->responseCapacity, 512);
  EXPECT_EQ(decoded->serial, (Bytes{'A', 'B'}));
  Bytes noSerial(17, 0);
  EXPECT_TRUE(Info::decode(noSerial));
  // The serial length is still 0, so the 18th byte belongs to nothing and the reply is refused.
  noSerial.push_back(0);
  EXPECT_FALSE(Info::decode(noSerial));
  EXPECT_FALSE(Info::decode(Bytes(16, 0)));
}

TEST(VXJTAGReplies, ChainAndBatch) {
  // An empty chain is a valid answer, whereas a reply without even the count byte is not.
  EXPECT_EQ(decodeChain(Bytes{0, 0, 0}), (Chain{{}, 0}));
  EXPECT_EQ(decodeChain(Bytes{1, 0x93, 0xD0, 0x62, 0x03, 6, 0}), (Chain{{0x0362D093}, 6}));
  EXPECT_FALSE(decodeChain(Bytes{1, 0x93, 0xD0, 0x62, 0x03, 6}));
  EXPECT_FALSE(decodeChain(Bytes{}));

  // A batch entry costs 3 bytes, code and 16-bit length, ahead of its data: 3 + 6 + 3 + 8 = 20.
  EXPECT_EQ(batchPayload({{Command::scanIR, Bytes(6, 1)}, {Command::scanDR, Bytes(8, 2)}})->size(), 20u);
  EXPECT_EQ(*batchPayload({{Command::scanIR, {9}}}), (Bytes{0x12, 1, 0, 9}));
  EXPECT_EQ(decodeBatch(Bytes{0x12, 1, 0, 0, 0x13, 2, 0, 0, 0xA5}),
            (std::vector<BatchEntry>{{0x12, {0}}, {0x13, {0, 0xA5}}}));
  // The entry claims 5 bytes but 1 follows; the next case ends inside the length field.
  EXPECT_FALSE(decodeBatch(Bytes{0x12, 5, 0, 0}));
  EXPECT_FALSE(decodeBatch(Bytes{0x12, 0}));
  EXPECT_EQ(decodeBatch(Bytes{})->size(), 0u);
}

// A sub-payload beyond the 16-bit length field has no wire form: refused
// before any byte is built.
TEST(VXJTAGReplies, OversizedBatchSubPayloadIsRefused) {
  const auto payload = batchPayload({{Command::scanIR, {1}}, {Command::scanDR, Bytes(65536, 0)}});
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error(), (ProtocolError{ProtocolError::PayloadTooLong{Command::scanDR, 65536}}));
  // 65535 is still accepted. The limit applies to the entry, not to the batch, which is 65538
  // bytes here.
  EXPECT_TRUE(batchPayload({{Command::scanDR, Bytes(65535, 0)}}));
}

// The header has a 48-bit time in microseconds, the change count, the 32-bit drop count and, if
// the stream reports them, 32-bit captures. A change count of 0xFFFF marks a frame that carries
// the full register.
Bytes streamHeader(std::uint16_t changes, std::optional<std::uint32_t> captures = {}) {
  Bytes bytes{0x10, 0, 0, 0, 0x01, 0, std::uint8_t(changes), std::uint8_t(changes >> 8), 3, 0, 0, 0};
  if (captures) {
    const auto more = littleEndianBytes32(*captures);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

TEST(VXJTAGStream, DecodesFramesAndRebuildsTheRegister) {
  auto full = streamHeader(0xFFFF, 5);
  // Nine cells need two bytes; the seven surplus bits are ignored.
  full.insert(full.end(), {0xFF, 0xFF});
  const auto frame = StreamFrame::decode(full, 9, true);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->microseconds, 0x100000010u);
  EXPECT_EQ(frame->dropped, 3u);
  EXPECT_EQ(frame->captures, 5u);
  EXPECT_EQ(frame->content, StreamFrame::Content{StreamFrame::Full{std::vector<bool>(9, true)}});
  EXPECT_FALSE(StreamFrame::decode(streamHeader(0xFFFF, 5), 9, true));
  EXPECT_FALSE(StreamFrame::decode(Bytes(11, 0), 9, false));

  auto changes = streamHeader(2);
  // In a change the low 15 bits are the cell and the top bit its new value: 0x0005 clears cell 5
  // and 0x8005 sets it. Both are kept in order, so the cell ends up set.
  changes.insert(changes.end(), {0x05, 0x00, 0x05, 0x80});
  const auto changed = StreamFrame::decode(changes, 9, false);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->captures, std::nullopt);
  EXPECT_EQ(changed->content, (StreamFrame::Content{StreamFrame::Changes{{{5, false}, {5, true}}}}));
  auto beyond = streamHeader(1);
  // 0x7FFF names cell 32767, which exists only in a register of at least 32768 cells.
  beyond.insert(beyond.end(), {0xFF, 0x7F});
  EXPECT_FALSE(StreamFrame::decode(beyond, 32767, false));
  EXPECT_TRUE(StreamFrame::decode(beyond, 32768, false));

  StreamVector vector{std::nullopt, 9};
  // Changes without a full frame before them have nothing to build on, so the register stays
  // unknown.
  vector.apply(*changed);
  EXPECT_EQ(vector.bits, std::nullopt);
  vector.apply(*frame);
  vector.apply(*changed);
  auto expected = std::vector<bool>(9, true);
  EXPECT_EQ(vector.bits, expected);
  auto clear = streamHeader(1);
  clear.insert(clear.end(), {0x00, 0x00});
  vector.apply(*StreamFrame::decode(clear, 9, false));
  expected[0] = false;
  EXPECT_EQ(vector.bits, expected);
}

TEST(VXJTAGPayloads, Layouts) {
  // Cells become a bit mask: 0 sets bit 0 of the first byte and 9 sets bit 1 of the second. With a
  // length of 8, cell 9 falls outside and is left out; with no cells there is no mask at all.
  EXPECT_EQ(streamStartPayload(0, 2, {0, 9}, 10), (Bytes{0, 0, 0, 0, 2, 0x01, 0x02}));
  EXPECT_EQ(streamStartPayload(0, 2, {0, 9}, 8), (Bytes{0, 0, 0, 0, 2, 0x01}));
  EXPECT_EQ(streamStartPayload(0, 2, {}, 8), (Bytes{0, 0, 0, 0, 2}));
  EXPECT_EQ(runTestPayload(2000, 0, EndState::idle), (Bytes{0xD0, 0x07, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(littleEndianBytes(258), (Bytes{2, 1}));
  EXPECT_EQ(littleEndianBytes32(258), (Bytes{2, 1, 0, 0}));
  EXPECT_EQ(commandFromCode(0x33), Command::bsrStreamStop);
  EXPECT_EQ(commandFromCode(0x04), std::nullopt);
  EXPECT_EQ(name(Command::scanIR), "scanIR");
}

}  // namespace
}  // namespace quarnel
