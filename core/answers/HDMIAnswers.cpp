/*
 * Builds the answers for a captured HDMI frame, its comparison with the simulated picture and the
 * measured sound, and writes them as JSON. Each builder copies measurements into a result struct,
 * rounds some of them for reading, and assembles a note from the fixed sentences below. The
 * conditions that pick those sentences are tested on the unrounded measurements. The writers then
 * put out the finished structs without changing a value.
 */
#include "answers/HDMIAnswers.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel::AgentSummary {

namespace {

constexpr std::string_view frameNote =
    "The image is the frame as the capture adapter delivered it, at the size Quarnel asked it for (the design's "
    "H_ACTIVE × V_ACTIVE where offered). Its colours are the adapter's: it raises saturation, so judge positions, shapes, "
    "text and which colour is where — not exact colour values.";
// Ends in a space because hdmiCapture puts frameNote directly behind it.
constexpr std::string_view uniformNote =
    "Every pixel is the same colour: no HDMI signal reaches the adapter (cable, board not programmed or not running, a "
    "clock that doesn't lock), or the design sends one flat colour. ";
constexpr std::string_view comparisonNote =
    "The first image is the board's frame, the second the comparison: red outlines where the board's picture differs "
    "from the simulated one (x, y, width, height in pixels from the top left; error 0 … 255 after the adapter's colour "
    "calibration), grey where the picture moves from frame to frame and was left out. A difference means the hardware "
    "doesn't show what the simulation does: a timing or clock problem, a pin, a memory initialised differently on the "
    "chip, a simulation model that differs from the chip — or state the simulation can't know: a frame counter, a clock "
    "or anything that counts since power-on (the simulation starts from zero), which isn't a fault.";
// Starts with a space because hdmiComparison appends it directly to comparisonNote. The audio
// notes have neither, since hdmiAudio inserts the spaces when it joins them.
constexpr std::string_view noiseNote =
    " The noise level is far too high: the adapter's colour calibration doesn't fit, so the result says little — ask the "
    "user to choose Calibrate Colours in the HDMI Input panel again with a picture that's right.";
constexpr std::string_view channelsNote =
    "Per channel: peak and RMS in dBFS (a sine's RMS is 3 dB under its peak; a quarter of full scale peaks at −12 dBFS), "
    "frequencyHz the strongest frequency (to a fraction of a hertz for a steady tone) and purity its share of the energy "
    "(near 1 a clean tone; low for noise, music, or a tone with gaps or steps). The adapter delivers 48 kHz stereo 16-bit "
    "whatever the design sends; a design's tone from a phase accumulator has f = step × 48,000 / 2^bits.";
constexpr std::string_view allSilentNote =
    "Both channels are silent: no sound reaches the adapter. Check that the design sends HDMI, not DVI (hdmi_out_audio "
    "with HDMI = 1 — hdmi_out without _audio has no sound ports), that it feeds audio_l/audio_r on audio_ready, that "
    "PIXEL_HZ is the real pixel clock, and that the picture arrives at all (hdmi_capture).";
constexpr std::string_view clippingNote =
    "Samples at full scale: the signal clips — lower its level (an arithmetic shift, >>>) or check for an overflow in the "
    "arithmetic.";
constexpr std::string_view gapsNote =
    "Gaps (5 ms or more near zero in a channel that isn't silent): the design stopped feeding samples (audio_ready not "
    "answered, or answered late), or the adapter dropped some — listen again; gaps at the same place each time come from "
    "the design.";
constexpr std::string_view droppedNote =
    "Fewer samples arrived than the time listened holds: the adapter or USB dropped some. Listen again; if it repeats, "
    "the HDMI audio isn't steady (check PIXEL_HZ and the ACR packets: the CTS must fit the real pixel clock).";

// std::round rounds halves away from zero.
double tenths(double value) { return std::round(value * 10) / 10; }

}  // namespace

// The aggregate follows the member order of HDMICapture, so a field added in the middle there
// shifts the values here. The two empty braces stand for meanColour and note, which are filled
// afterwards.
HDMICapture hdmiCapture(const CapturedFrame& frame, const std::string& saved) {
  const auto summary = CapturedFrame::colourSummary(frame);
  HDMICapture answer{frame.device, frame.width, frame.height, saved, summary.uniform, {}, {}};
  // Rounded, not truncated: a mean of 127.6 becomes 128, where the cast alone would give 127.
  for (std::size_t c = 0; c < 3; ++c) answer.meanColour[c] = std::int64_t(std::round(summary.meanColour[c]));
  answer.note = (summary.uniform ? std::string(uniformNote) : std::string()) + std::string(frameNote);
  return answer;
}

HDMIComparisonSummary hdmiComparison(const FrameComparison& comparison, const std::string& device,
                                     const std::string& picture, double simulationSeconds, bool reused) {
  HDMIComparisonSummary answer;
  answer.device = device;
  answer.width = comparison.width;
  answer.height = comparison.height;
  answer.differingCount = std::int64_t(comparison.differing.size());
  // Moving areas and the noise level don't enter into this: a comparison with animated areas but
  // no differing ones still matches.
  answer.matches = comparison.differing.empty();
  // The list is cut but differingCount isn't: with 30 differing areas the answer lists the first
  // 12, in the order the comparison holds them, and still says 30.
  for (std::size_t i = 0; i < std::min(comparison.differing.size(), hdmiDifferingShown); ++i) {
    // A copy, so rounding the error for display leaves the caller's comparison as it was.
    auto block = comparison.differing[i];
    block.error = tenths(block.error);
    answer.differing.push_back(block);
  }
  answer.animatedCount = std::int64_t(comparison.animated.size());
  answer.compared = comparison.compared;
  answer.noiseLevel = tenths(comparison.medianError);
  answer.comparisonPicture = picture;
  // The cast drops the fraction, so 12.9 seconds reads as "12 s" and anything under a second as "0
  // s".
  answer.simulation = reused ? "reused from build/hdmi/ (the sources hadn't changed)"
                             : "simulated now (" + std::to_string(std::int64_t(simulationSeconds)) + " s)";
  // Tests the unrounded median: 8.04 is shown as a noiseLevel of 8 and still brings the noise
  // note, while exactly 8 doesn't.
  answer.note = std::string(comparisonNote) + (comparison.medianError > 8 ? std::string(noiseNote) : std::string());
  return answer;
}

HDMIAudio hdmiAudio(std::int64_t sampleRate, const std::vector<AudioAnalysis::Channel>& channels, const std::string& device,
                    const std::string& saved, double receivedSeconds, double listenedSeconds) {
  // The explanation of the per-channel figures comes first in every answer; the findings follow in
  // the order they are tested.
  std::vector<std::string> notes{std::string(channelsNote)};
  const auto silent = std::ranges::find_if(channels, &AudioAnalysis::Channel::silent);
  // all_of is also true for an empty channel list, so no channels at all gives the all-silent
  // note. The branch below is reached when at least one channel has sound, and its end check
  // guards the dereference of `silent`.
  if (std::ranges::all_of(channels, &AudioAnalysis::Channel::silent)) notes.emplace_back(allSilentNote);
  else if (silent != channels.end())
    notes.push_back("The " + silent->name +
                    " channel is silent while the other isn't: check that channel's sample in the design (a swapped or "
                    "unconnected audio_l/audio_r).");
  if (std::ranges::any_of(channels, [](const auto& c) { return c.clippedSamples > 0; })) notes.emplace_back(clippingNote);
  if (std::ranges::any_of(channels, [](const auto& c) { return c.gaps > 0; })) notes.emplace_back(gapsNote);
  // Allows a shortfall of 5 %: of 10 seconds listened, 9.6 received passes and 9.4 adds the note.
  if (receivedSeconds < 0.95 * listenedSeconds) notes.emplace_back(droppedNote);
  std::string note;
  // The space goes in front of each note but the first, so the text neither starts nor ends with
  // one.
  for (const auto& line : notes) note += (note.empty() ? "" : " ") + line;
  // listenedSeconds is rounded to tenths here; receivedSeconds goes out just as the caller passed
  // it.
  return {device, tenths(listenedSeconds), receivedSeconds, sampleRate, channels, saved, note};
}

void writeJson(JsonOut& out, const HDMICapture& value) {
  out.put("device", value.device);
  out.put("width", value.width);
  out.put("height", value.height);
  out.put("saved", value.saved);
  out.put("uniform", value.uniform);
  // The fixed-size array is copied into a vector for the writer, keeping the order of the three
  // channels.
  out.put("meanColour", std::vector<std::int64_t>(value.meanColour.begin(), value.meanColour.end()));
  out.put("note", value.note);
}

void writeJson(JsonOut& out, const HDMIComparisonSummary& value) {
  out.put("device", value.device);
  out.put("width", value.width);
  out.put("height", value.height);
  out.put("matches", value.matches);
  out.put("differing", value.differing);
  out.put("differingCount", value.differingCount);
  out.put("animatedCount", value.animatedCount);
  out.put("compared", value.compared);
  out.put("noiseLevel", value.noiseLevel);
  // hdmiComparison doesn't set this field, so its answers carry the default from the struct, 15.
  out.put("limit", value.limit);
  out.put("comparisonPicture", value.comparisonPicture);
  out.put("simulation", value.simulation);
  out.put("note", value.note);
}

void writeJson(JsonOut& out, const HDMIAudio& value) {
  out.put("device", value.device);
  out.put("listenedSeconds", value.listenedSeconds);
  out.put("receivedSeconds", value.receivedSeconds);
  out.put("sampleRate", value.sampleRate);
  out.put("channels", value.channels);
  out.put("saved", value.saved);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
