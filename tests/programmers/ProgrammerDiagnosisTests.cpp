/*
 * Feeds captured tool output to the diagnosis and compares the complete list of diagnostics, so a
 * missing, extra or reordered problem fails the test. The table runs through one parameterized
 * test; separate tests cover the counting of USB transfer failures and input that is not valid
 * text. The tool's name is part of the input, because the rules for openocd and openFPGALoader
 * differ.
 */
#include "programmers/Programmer.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;

// The message must match exactly, with any "Error: " prefix already removed. A nullopt code stands
// for an error line that fits no known kind of problem.
struct DiagnosisExpected {
  std::string message;
  std::optional<Code> code;
};

struct DiagnosisCase {
  const char* name;
  const char* tool;
  std::string output;
  std::vector<DiagnosisExpected> expected;
};

class Diagnosis : public testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, FindsTheCodedProblemsInPriority) {
  const auto& c = GetParam();
  // Each expected entry is an error that names the tool; the table gives just the message and the
  // code.
  std::vector<BuildDiagnostic> expected;
  for (const auto& e : c.expected)
    expected.push_back({BuildDiagnostic::Severity::error, e.message, std::nullopt, std::nullopt, std::nullopt, c.tool, e.code});
  EXPECT_EQ(Programmer::diagnose(c.output, c.tool), expected);
}

const std::string mismatch = "Mismatch between target's IDCODE and bitstream IDCODE";

// Priority counts, not position: USBHidesVerify has the verify line first, yet the USB failure is
// reported. A wrong chip likewise hides the all-ones idcode, and its detail line is joined to the
// message once although it occurs twice. For openocd the distinct "Error:" lines each give a
// diagnostic, while repeats and warnings drop out. Uncoded lines such as "write failed" appear
// when no coded problem is found; NoCableIsOneProblem shows them dropped otherwise.
INSTANTIATE_TEST_SUITE_P(
    Programmer, Diagnosis,
    testing::Values(
        DiagnosisCase{"Empty", "openFPGALoader", " \n\t\r\n\n", {}},
        DiagnosisCase{"WrongChipWithDetail", "openFPGALoader",
             "bitstream has xc7a35t hardware requires 0x0362d093\n  " + mismatch + "  \nidcode 0xffffffff\n"
             "bitstream has xc7a35t hardware requires 0x0362d093\n",
             {{mismatch + ": bitstream has xc7a35t hardware requires 0x0362d093", Code::wrongChip}}},
        DiagnosisCase{"WrongChipAlone", "openFPGALoader", mismatch + "\n", {{mismatch, Code::wrongChip}}},
        DiagnosisCase{"NoAnswerHidesUSB", "openFPGALoader", "USB bulk read failed\nread idcode 0xFFFFFFFF\n",
             {{"read idcode 0xFFFFFFFF", Code::noChipAnswer}}},
        DiagnosisCase{"USBHidesVerify", "openFPGALoader", "Verify Failed\r\nusb bulk write failed x\n",
             {{"usb bulk write failed x", Code::usbTransferFailed}}},
        DiagnosisCase{"VerifyAnyBlanks", "openFPGALoader", "Verify   FAILED\n", {{"verification failed", Code::flashCheckFailed}}},
        DiagnosisCase{"CRCLineIsTheMessage", "icesprog", "verification failed\nCRC check : FAIL\n",
             {{"CRC check : FAIL", Code::flashCheckFailed}}},
        DiagnosisCase{"ConnectionErrorWhole", "openFPGALoader", "Connection Error\n",
             {{"Connection Error", Code::jtagAdapterUnreachable}}},
        DiagnosisCase{"ConnectionErrorAmongWords", "openFPGALoader", "no Connection Error here\n", {}},
        DiagnosisCase{"TDOStuck", "openFPGALoader", "TDO is stuck at 1\n", {{"TDO is stuck at 1", Code::tdoStuck}}},
        DiagnosisCase{"OpenOCDErrorsOnly", "openocd",
             "Warn : something failed\nError: no device found\nError: no device found\n"
             "Error: JTAG scan chain interrogation failed: all ones\nError: jtag_vpi: Can't connect to 1.2.3.4\n",
             {{"no device found", Code::programmerNotFound},
              {"JTAG scan chain interrogation failed: all ones", Code::noChipAnswer},
              {"jtag_vpi: Can't connect to 1.2.3.4", Code::jtagAdapterUnreachable}}},
        DiagnosisCase{"CMSISDAPSkippedAfterHIDInit", "openFPGALoader", "hid init successful\nCMSISDAP unable to open x\n", {}},
        DiagnosisCase{"CMSISDAPCountsOtherwise", "openFPGALoader", "CMSISDAP unable to open x\n",
             {{"CMSISDAP unable to open x", Code::programmerNotFound}}},
        DiagnosisCase{"ToolErrorLines", "icesprog", "write failed\nall good\nError:\nerror: jtag init failed\nwrite failed\n",
             {{"write failed", std::nullopt}, {"", std::nullopt}, {"jtag init failed", std::nullopt}}},
        // openFPGALoader 0.10 on a terminal: colours and CR LF line ends.
        DiagnosisCase{"ColouredTerminalOutput", "openFPGALoader",
             "unable to open ftdi device: -3 (device not found)\r\n"
             "\x1b[31mJTAG init failed with: unable to open ftdi device\x1b[0m\r\n",
             {{"unable to open ftdi device: -3 (device not found)", Code::programmerNotFound}}},
        // One failure, told twice: the cable that wasn't found couldn't be claimed.
        DiagnosisCase{"NoCableIsOneProblem", "openFPGALoader",
             "write failed\nunable to open ftdi device: -3 (device not found)\nError: Failed to claim cable\n",
             {{"unable to open ftdi device: -3 (device not found)", Code::programmerNotFound}}},
        DiagnosisCase{"UnicodeLineBreaks", "openFPGALoader", "ok\u2028Error: device not found\u0085x",
             {{"device not found", Code::programmerNotFound}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgrammerUSBMarkers, CountAndFirstMarker) {
  // Case is ignored, and reads and writes are added up even within one line: two reads and one
  // write make 3.
  EXPECT_EQ(Programmer::usbTransferFailureCount("USB Bulk Read Failed, usb bulk write failed; usb bulk read failed"), 3);
  // The two function names together describe one failure, so they count once.
  EXPECT_EQ(Programmer::usbTransferFailureCount("ftdi_read_data in mpsse_read"), 1);
  EXPECT_EQ(Programmer::usbTransferFailureCount("usb bulk"), 0);
  // The write marker is returned although the read failure comes first in the text.
  EXPECT_EQ(Programmer::usbTransferFailureMarker("usb bulk read failed then usb bulk write failed"), "usb bulk write failed");
}

TEST(ProgrammerDiagnosis, SurvivesArbitraryBytes) {
  // Broken UTF-8, NULs and lone break bytes of multi-byte sequences.
  std::string noise;
  // 7919 is odd, so the low byte runs through all 256 values in every 256 steps; each value, NUL
  // included, occurs 16 times.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) & 0xFF);
  // These are the first two of the three bytes of U+2028, so a search for line breaks meets a
  // sequence cut off by the end of the text.
  noise += "\xE2\x80";
  for (auto tool : {"openocd", "openFPGALoader"}) EXPECT_NO_FATAL_FAILURE(Programmer::diagnose(noise, tool));
}

}  // namespace
}  // namespace quarnel
