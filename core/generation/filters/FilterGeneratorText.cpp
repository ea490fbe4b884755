/*
 * Turns a planned design into Verilog text by filling templates whose slots are names between «
 * and ». moduleFileText writes the header comment and appends firText or iirText; these work out
 * the bit widths, print constants as hexadecimal literals and pass everything to fill(). The text
 * is only returned, and FilterGenerator::add has it written. The header's figures, the clock
 * counts in plan() and the widths here describe the same hardware, so a change to the pipeline has
 * to reach all of them.
 */
#include "generation/filters/FilterGenerator.hpp"
#include "generation/filters/FilterTemplates.hpp"
#include "generation/memories/GeneratedBlock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace quarnel {

// Works in one pass from left to right and never searches inserted values again, so a value may
// itself contain the marks. A key without a value is copied through with its marks; of a key
// listed twice the first value counts.
std::string filter_templates::fill(std::string_view text, const Values& values) {
  // Each mark takes two bytes in UTF-8, so the offsets below go by size() and not by 1.
  static constexpr std::string_view open = "«", close = "»";
  std::string out;
  out.reserve(text.size() + 1024);
  std::size_t at = 0;
  while (true) {
    const auto start = text.find(open, at);
    if (start == std::string_view::npos) break;
    const auto end = text.find(close, start);
    const auto key = text.substr(start + open.size(), end - start - open.size());
    out += text.substr(at, start - at);
    const auto found = std::ranges::find(values, key, &Values::value_type::first);
    out += found != values.end() ? found->second : std::string(text.substr(start, end + close.size() - start));
    at = end + close.size();
  }
  out += text.substr(at);
  return out;
}

namespace {

using filter_templates::fill;


std::string number(std::int64_t v) { return std::to_string(v); }

std::string withoutFinalLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Empty for a response that jsonNames doesn't list.
std::string_view responseWord(FilterRequest::Response response) {
  for (const auto& [value, word] : jsonNames(response))
    if (value == response) return word;
  return {};
}

// The sizes are pasted as Verilog expressions, not numbers: "(2 << AB)" is worked out inside the
// module, which has to declare AB.
std::string memoryText(std::string_view name, std::string_view words, std::string_view width,
                       std::string_view address) {
  return fill(filter_templates::memory, {{"memory", std::string(name)},
                                         {"words", std::string(words)},
                                         {"width", std::string(width)},
                                         {"address", std::string(address)}});
}

}  // namespace

// Starts at one bit, which holds -1 and 0, and widens until the value fits: 127 and -128 take 8
// bits, 128 takes 9.
std::int64_t FilterGenerator::signedBits(std::int64_t value) {
  std::int64_t bits = 1;
  while (value < -(std::int64_t{1} << (bits - 1)) || value >= (std::int64_t{1} << (bits - 1))) ++bits;
  return bits;
}

// Bits that index count items, at least one so that a single item still gets a usable range: 1 and
// 2 give 1, 101 and 128 give 7, 129 gives 8.
std::int64_t FilterGenerator::indexBits(std::int64_t count) {
  std::int64_t i = 1;
  while ((std::int64_t{1} << i) < count) ++i;
  return i;
}

std::string FilterGenerator::hexLiteral(FilterWide value, std::int64_t width) {
  // The unsigned type turns a negative value into its two's complement. The mask is left out at
  // 128 bits, where the shift itself would be undefined.
  auto bits = static_cast<FilterWideBits>(value);
  if (width < 128) bits &= (static_cast<FilterWideBits>(1) << width) - 1;
  std::string digits;
  // Digits come out lowest first and are inserted at the front. The body runs once even for zero,
  // which gives it the digit 0.
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[static_cast<int>(bits & 15)]);
    bits >>= 4;
  } while (bits != 0);
  return std::to_string(width) + "'h" + digits;
}

// The limit of a signed number of bits bits, in a literal of width bits: 8 in 12 gives 12'h7f here
// and 12'hf80 from minLiteral, where the sign fills the upper bits.
std::string FilterGenerator::maxLiteral(std::int64_t bits, std::int64_t width) {
  return hexLiteral((static_cast<FilterWide>(1) << (bits - 1)) - 1, width);
}

std::string FilterGenerator::minLiteral(std::int64_t bits, std::int64_t width) {
  return hexLiteral(-(static_cast<FilterWide>(1) << (bits - 1)), width);
}

std::string FilterGenerator::portList(std::int64_t dataBits) {
  return fill(filter_templates::portList, {{"W-1", number(dataBits - 1)}});
}

// The position in values is the index in the case, so an absent entry uses up a number without a
// line. With 3 index bits and 8 value bits, -3 at position 2 becomes "3'd2: coef = 8'hfd;"
// followed by -3 as a comment. bits must be enough for each value, since hexLiteral silently drops
// what lies above.
std::string FilterGenerator::coefficientFunction(const std::vector<std::optional<std::int64_t>>& values,
                                                 std::int64_t bits, std::int64_t indexBits) {
  std::string text = fmt::format("    function signed [{}:0] coef;\n        input [{}:0] i;\n        begin\n"
                                 "            case (i)\n",
                                 bits - 1, indexBits - 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i])
      text += fmt::format("            {}'d{}: coef = {};   // {}\n", indexBits, i, hexLiteral(*values[i], bits),
                          *values[i]);
  text += fmt::format("            default: coef = {}'h0;\n            endcase\n        end\n    endfunction\n", bits);
  return text;
}

std::string FilterGenerator::firText(const Design& design) {
  const auto& q = design.quantized;
  const auto n = static_cast<std::int64_t>(q.taps.size());
  const std::int64_t w = q.dataBits, c = q.coefficientBits, f = q.fractionBits;
  // The accumulator holds the largest sum: a product has w + c bits, adding up to 2^ab of them
  // takes ab more, and one is left for the rounding half. 24-bit samples, 18-bit coefficients and
  // 101 taps give 24 + 18 + 7 + 1 = 50.
  const std::int64_t ab = indexBits(n), acc = w + c + ab + 1;
  // A sample wider than the DSP's 16 bits is multiplied in two parts, low
  // (unsigned) and high, summed a clock later: the one product's adders
  // after the DSPs kept a 24-bit FIR under 48 MHz on a UP5K.
  const bool split = w > 16;
  // Both forms pass through p3 and then p4, so the clock count in plan() holds for either.
  const std::string registers =
      split ? "    reg signed [C+16:0]   p3_lo = 0;\n    reg signed [W+C-17:0] p3_hi = 0;\n    reg signed [W+C-1:0]  p4 = 0;"
            : "    reg signed [W+C-1:0] p3 = 0, p4 = 0;";
  // The leading 0 makes the low half a positive 17-bit number; without it, bit 15 would be read as
  // a sign. Its product with a C-bit coefficient needs C + 17 bits, the width of p3_lo.
  const std::string product = split ? "        p3_lo <= $signed({1'b0, rdata[15:0]}) * c2;\n"
                                      "        p3_hi <= $signed(rdata[W-1:16]) * c2;"
                                    : "        p3 <= rdata * c2;";
  // Both parts at the product's width, the low one sign-extended.
  const std::string extension = w > 17 ? fmt::format("{{{}{{p3_lo[C+16]}}}}, ", w - 17) : std::string();
  // A concatenation is unsigned in Verilog, so the sign copies have to be written out. For 24-bit
  // samples p3_lo gets 7 of them and p3_hi gets 16 zeros below, which makes both W + C bits wide.
  const std::string sum =
      split ? "        p4 <= {p3_hi, 16'd0} + {" + extension + "p3_lo};" : std::string("        p4 <= p3;");
  // HALF is half of 2^f, the step that f fraction bits make. With f at 0 there is nothing to
  // round, and the test avoids a shift by -1.
  return fill(filter_templates::fir,
              {{"name", design.request.name},
               {"product registers", registers},
               {"product", product},
               {"product sum", sum},
               {"port list", portList(w)},
               {"ring", memoryText("ring", "(2 << AB)", "W", "AB")},
               {"coefficient function", withoutFinalLineFeed(coefficientFunction({q.taps.begin(), q.taps.end()}, c, ab))},
               {"N", number(n)},
               {"W", number(w)},
               {"C", number(c)},
               {"F", number(f)},
               {"AB", number(ab)},
               {"ACC", number(acc)},
               {"HALF", hexLiteral(f > 0 ? static_cast<FilterWide>(1) << (f - 1) : 0, acc)},
               {"MAX", maxLiteral(w, acc)},
               {"MIN", minLiteral(w, acc)}}) +
         "\n";
}

FilterGenerator::IIRWidths FilterGenerator::iirWidths(const QuantizedFilter& q) {
  IIRWidths widths;
  widths.word = q.dataBits + 10;
  // Numerator and denominator may have different numbers of fraction bits. The sum takes the
  // larger, and the products of the other side are shifted up to it, so at least one shift is 0:
  // with 16 bits, and 14 for the numerator, shiftB is 2 and shiftA 0.
  widths.fraction = std::max(q.fractionBits, q.numeratorFractionBits);
  widths.shiftB = widths.fraction - q.numeratorFractionBits;
  widths.shiftA = widths.fraction - q.fractionBits;
  // A product's width, the larger shift, and room for adding five products, which takes three of
  // the 4 extra bits. 24-bit samples and 18-bit coefficients with a shift of 2 give 34 + 18 + 2 +
  // 4 = 58.
  widths.sum = widths.word + q.coefficientBits + std::max(widths.shiftA, widths.shiftB) + 4;
  // Parts of at most 20 bits: a carry chain of 24 and the logic before it
  // left a 32-bit IIR at 49 MHz on a UP5K.
  widths.parts = (widths.sum + 19) / 20;
  // Rounded up so that the parts cover the whole sum: 58 bits make 3 parts of 20, and 61 bits 4
  // parts of 16.
  widths.partBits = (widths.sum + widths.parts - 1) / widths.parts;
  return widths;
}

std::string FilterGenerator::iirText(const Design& design) {
  const auto& q = design.quantized;
  const auto s = static_cast<std::int64_t>(q.sections.size());
  const std::int64_t w = q.dataBits;
  // The names bind by position, so they must follow the order of the fields in IIRWidths. All are
  // of one type, and reordering them there would still compile with the values swapped.
  const auto [ws, fm, shiftB, shiftA, acc, parts, partBits] = iirWidths(q);
  // The denominator's coefficients are stored negated, so that every
  // product is added; a part a clock keeps each carry chain short.
  std::vector<std::optional<std::int64_t>> slots;
  // Negating can take one bit more than the coefficients had: -131072 fits 18 bits, 131072 needs
  // 19. So c grows to the widest value stored.
  std::int64_t c = q.coefficientBits;
  for (const auto& section : q.sections) {
    const std::int64_t ordered[] = {section[1], section[2], -section[3], -section[4], section[0]};
    for (const std::int64_t value : ordered) {
      slots.emplace_back(value);
      c = std::max(c, signedBits(value));
    }
    // Pads the five coefficients to eight slots, so that an index is the section number followed
    // by three bits: section 1 starts at 8 and its last coefficient is at 12. That is why the
    // function below takes sb + 3 index bits.
    slots.resize(slots.size() + 3);
  }
  const auto sb = indexBits(s);
  // The state and coefficient indices are as wide as the section count
  // needs, not as the arrays' ranges say; Verilator would flag each one.
  return "/* verilator lint_off WIDTH */\n" + fill(filter_templates::iir,
              {{"name", design.request.name},
               {"port list", portList(w)},
               {"history", memoryText("history", "(4 << SM)", "WS", "SM+1")},
               {"coefficient function", withoutFinalLineFeed(coefficientFunction(slots, c, sb + 3))},
               {"S", number(s)},
               {"W", number(w)},
               {"C", number(c)},
               {"WS", number(ws)},
               {"FM", number(fm)},
               {"SHIFT_B", number(shiftB)},
               {"SHIFT_A", number(shiftA)},
               {"ACC", number(acc)},
               {"SB", number(sb)},
               {"SM", number(indexBits(s + 1))},
               {"L", number((ws + 15) / 16)},
               {"RW", number(partBits)},
               {"NR", number(parts)},
               {"TRUNC", hexLiteral((static_cast<FilterWide>(1) << fm) - 1, acc)},
               {"MAX_S", maxLiteral(ws, ws)},
               {"MIN_S", minLiteral(ws, ws)},
               {"MAX_W", maxLiteral(w, w)},
               {"MIN_W", minLiteral(w, w)}}) +
         "\n/* verilator lint_on WIDTH */\n";
}

// Equalizers are answered first, since they are IIR requests too and would otherwise be described
// by a prototype and an order. The defaults for gain and Q repeat those in FilterDesign::design
// and must stay equal to them. An example is "peaking EQ at 1000 Hz, +3 dB, Q 0.707".
std::string FilterGenerator::summary(const FilterRequest& r, const QuantizedFilter& quantized) {
  using R = FilterRequest::Response;
  const auto equalizer = [&](std::string_view shape) {
    return fmt::format("{} at {:g} Hz, {:+g} dB, Q {:g}", shape, r.frequency, r.gain.value_or(0), r.q.value_or(0.707));
  };
  if (r.response == R::peaking) return equalizer("peaking EQ");
  if (r.response == R::lowShelf) return equalizer("low shelf");
  if (r.response == R::highShelf) return equalizer("high shelf");
  if (r.kind == FilterRequest::Kind::iir) {
    const std::string prototype = r.design == FilterRequest::Design::chebyshev
                                      ? fmt::format("Chebyshev I ({:g} dB ripple)", r.ripple.value_or(0.5))
                                      : "Butterworth";
    return fmt::format("{} {}, order {}", prototype, responseWord(r.response), r.effectiveOrder());
  }
  // The cast drops the fraction, so 60.5 dB reads 60. The default has to match the 60 that
  // designFIR takes for an unset attenuation.
  return fmt::format("FIR {}, {} taps, Kaiser window for {} dB", responseWord(r.response), quantized.taps.size(),
                     static_cast<std::int64_t>(r.attenuation.value_or(60)));
}

std::string FilterGenerator::moduleFileText(const Design& design) {
  const auto& r = design.request;
  const auto& q = design.quantized;
  // Stays empty for an equalizer, whose summary already gives the frequency.
  std::string band;
  if (!FilterRequest::isEqualizer(r.response))
    band = (r.upperFrequency ? fmt::format("{:g}–{:g} Hz", r.frequency, *r.upperFrequency)
                             : fmt::format("{:g} Hz", r.frequency)) +
           ", ";
  std::string text = GeneratedBlock::headerStart("Filters", r.name) +
                     fmt::format("{}, {}{:g} Hz.\n", summary(r, q), band, r.sampleRate);
  text += "// Change the filter in Quarnel and regenerate; edits here are overwritten.\n";
  text += "// Stereo, one product a clock: a sample pair is taken on in_valid while ready; out_valid (one clock, both "
          "channels) follows\n";
  text += fmt::format("// {} clocks later, with ready. {}-bit samples, {}-bit coefficients; the output saturates.\n",
                      design.latency(), q.dataBits, q.coefficientBits);
  const bool iir = q.kind == FilterRequest::Kind::iir;
  // The + 10 repeats the word width in iirWidths and has to change with it.
  if (iir)
    text += fmt::format("// {} second-order section{}, direct form I, {}-bit words inside; coefficients Q·{} (a) and "
                        "Q·{} (b).\n",
                        q.sections.size(), q.sections.size() == 1 ? "" : "s", q.dataBits + 10, q.fractionBits,
                        q.numeratorFractionBits);
  // The path repeats the one simulationFiles builds from filterFolder, so a renamed folder has to
  // be changed here too.
  text += fmt::format("// Rounded pass band within {:.3f} dB of the design. Checked sample for sample by "
                      "sim/filters/{}_tb.v.\n\n",
                      design.passBandDeviation, r.name);
  return text + (iir ? iirText(design) : firText(design));
}

// Needs only the request, no plan. An unset sample width counts as 24 bits, which makes W-1 23.
std::string FilterGenerator::instanceText(const FilterRequest& request, std::string_view clock) {
  return fill(filter_templates::instance, {{"n", request.name},
                                           {"W-1", number(request.dataBits.value_or(24) - 1)},
                                           {"clock", std::string(clock)}});
}

}  // namespace quarnel
