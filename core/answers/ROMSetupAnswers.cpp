/*
 * Turns a converted image or font into the ROM answer given to the agent, and its problems into
 * sentences. imageROMSetup and fontROMSetup work in the same order: copy the request and the
 * converted contents into the answer, take the cost, add notes, and hand everything to
 * finishSetup. The note list starts as what takeCost returns, so the cost must be taken before
 * other notes are added. The four text functions each visit a variant and return one sentence per
 * alternative. The readJson and writeJson pairs carry the finished answers under matching keys.
 */
#include "answers/ROMSetupAnswers.hpp"

#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/images/ImageText.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

namespace quarnel::AgentSummary {

namespace {

// Shared by both setups so that image and font costs are worded alike; only the noun differs. The
// advice to use fewer colours or a smaller image is therefore given for a font too.
BlockCost romCostSummary(const std::optional<MemoryGenerator::EstimateResult>& estimate, std::string_view noun) {
  return blockCostSummary(estimate, {noun, ": fewer colours or a smaller image need less.",
                                     "Counted from the M9K sizes (Intel): Yosys can't map an initialized Intel memory.",
                                     {}});
}

}  // namespace

// Describes the ROM from the converted contents, not from the sizes asked for: width, height,
// frame size, word count and palette use all come from contents. The request supplies the names
// and options.
ImageROMSetup imageROMSetup(const ImageROMRequest& request, const ImageConverter::Contents& contents,
                            const std::optional<MemoryGenerator::EstimateResult>& estimate,
                            std::optional<std::string> file, std::string_view clock,
                            const std::optional<std::string>& conversionNote) {
  ImageROMSetup answer;
  answer.name = request.name;
  answer.source = request.source;
  answer.format = std::string(jsonName(request.format));
  // A request that leaves transparency out is answered as none; the notes further down use the
  // same default.
  answer.transparency = std::string(jsonName(request.transparency.value_or(ImageROMRequest::Transparency::none)));
  answer.width = contents.imageWidth;
  answer.height = contents.imageHeight;
  answer.crop = request.crop;
  // Scaling is reported only when a scaled width was asked for. Every method other than nearest
  // reads as average.
  if (request.scaledWidth)
    answer.scaling = request.scaling == ImageROMRequest::Scaling::nearest ? "nearest" : "average";
  const bool tiled = request.tiles == true;
  const auto cells = contents.columns * contents.rows;
  // A single cell is just the whole picture, so the frame fields stay unset. A grid of 4 columns
  // and 2 rows gives frames = 8. With tiles requested, the fields are filled even for one cell.
  if (cells >= 2 || tiled) {
    answer.frames = cells;
    answer.frameWidth = contents.frameWidth;
    answer.frameHeight = contents.frameHeight;
  }
  // The tile count is the converter's own figure and is kept apart from frames, which counts the
  // cells of the grid.
  if (tiled) answer.tiles = contents.tileCount;
  answer.wordBits = contents.wordBits;
  answer.words = std::int64_t(contents.words.size());
  // Without a palette there is no count to give, and the field stays unset instead of showing 0.
  if (contents.palette) answer.coloursUsed = contents.coloursUsed;
  answer.transparentPixels = contents.transparentPixels;
  answer.readLatency = request.readLatency();
  for (const auto& port : ImageROMGenerator::ports(request, contents)) answer.ports.push_back(port.name);
  answer.instance = ImageROMGenerator::instanceText(request, contents, clock);
  // The list returned here already holds what the cost has to say, so the notes below are appended
  // to it and come after.
  auto notes = takeCost(answer, romCostSummary(estimate, "an image"));
  if (conversionNote) notes.push_back(*conversionNote);
  using enum ImageROMRequest::Transparency;
  const auto transparency = request.transparency.value_or(none);
  // The formula needs no multiplication by alpha in the design. With alpha 255 the background's
  // share is 0/255, so only the colour shows; with alpha 51 it is 204/255, so 0.8 of the
  // background is added to the stored colour.
  if (transparency == alpha2 || transparency == alpha4 || transparency == alpha8)
    notes.push_back("Colours are premultiplied: out = colour + (255 - alpha) × background / 255 per channel.");
  else if (transparency == index0 || transparency == mask)
    notes.push_back("opaque is 0 where the image is transparent: show the background there.");
  // The latency is used twice through the same positional argument, so both places agree. A
  // latency of 2 gives "comes 2 clocks after x and y" and "by 2 too".
  notes.push_back(fmt::format("The colour comes {0} clocks after x and y: delay hsync, vsync and the active/blanking "
                              "signal by {0} too.",
                              answer.readLatency));
  // Must be the last step: file and notes are moved away here and can't be used afterwards.
  finishSetup(answer, std::move(file), std::move(notes), request.name,
              " in the design (the instance below), then simulate or build. Quarnel converts the PNG again before "
              "every build and simulation.");
  return answer;
}

// The last else takes whatever alternative is left, here mask or alpha without an RGB format. A
// new kind of issue needs its own branch before it, or it would be reported with that sentence.
std::string imageIssueText(const ImageROMRequest::Issue& issue) {
  using I = ImageROMRequest::Issue;
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        // The rejected value is repeated to the reader: a threshold of 0 gives "alphaThreshold
        // must be 1 to 255 (not 0)."
        if constexpr (std::is_same_v<T, I::ThresholdOutOfRange>)
          return fmt::format("alphaThreshold must be 1 to 255 (not {}).", found.threshold);
        else if constexpr (std::is_same_v<T, I::FrameSizeInvalid>)
          return "Give frameWidth and frameHeight together, both at least 1.";
        else if constexpr (std::is_same_v<T, I::TilesNeedPowerOfTwo>)
          return "Tiles need frameWidth and frameHeight of 2, 4, 8, 16 … pixels.";
        else if constexpr (std::is_same_v<T, I::CropInvalid>)
          return "crop needs x and y of 0 or more and a width and height of at least 1.";
        else if constexpr (std::is_same_v<T, I::ScaledSizeInvalid>)
          return "Give scaledWidth and scaledHeight together, both at least 1.";
        else if constexpr (std::is_same_v<T, I::NoSource>) return std::string(giveTheImageText);
        else if constexpr (std::is_same_v<T, I::Index0NeedsPalette>)
          return "transparency index0 needs a palette format (palette1/2/4/8).";
        else
          return "transparency mask or alpha needs an RGB format (rgb332/444/565/888); with a palette use index0.";
      },
      issue.value);
}

// source is the name shown to the reader and starts or appears in every sentence. The last else
// stands for a crop that leaves the image. A frame mismatch is, for example, a width of 100 with
// frames 16 wide, as 100 / 16 is not whole.
std::string imageProblemText(const ImageConverter::Problem& problem, std::string_view source) {
  using P = ImageConverter::Problem;
  return std::visit(
      [&](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        // The text of an unreadable file has two meanings. If it equals source, it names only the
        // file and gives no reason, so the advice is to check the path.
        if constexpr (std::is_same_v<T, P::Unreadable>) {
          if (found.text == source)
            return std::string(source) + " can't be read: check the path (relative to the project root).";
          // Any other text is taken as the reason: for logo.bmp and the text "no decoder" the
          // answer is "logo.bmp couldn't be converted: no decoder".
          return std::string(source) + " couldn't be converted: " + found.text;
        } else if constexpr (std::is_same_v<T, P::NotAPNG>)
          return fmt::format("{} isn't a PNG Quarnel can read ({}).", source, ImageText::caseText(found.failure));
        else if constexpr (std::is_same_v<T, P::FrameSizeMismatch>)
          return fmt::format("{} is {} × {} pixels, not a whole number of {} × {} frames.", source, found.width,
                             found.height, found.frameWidth, found.frameHeight);
        else if constexpr (std::is_same_v<T, P::TooLarge>)
          return fmt::format("{} has {} pixels, more than a ROM holds (1,048,576): crop it or scale it down (crop, "
                             "scaledWidth/scaledHeight).",
                             source, found.pixels);
        else
          return fmt::format("crop reaches outside {}, which is {} × {} pixels.", source, found.width, found.height);
      },
      problem.value);
}

// The cell size comes from the converted font and is passed on to the generator for both ports and
// instance, so the two describe the same ROM.
FontROMSetup fontROMSetup(const FontROMRequest& request, const FontConverter::Contents& contents,
                          const std::optional<MemoryGenerator::EstimateResult>& estimate,
                          std::optional<std::string> file, std::string_view clock, bool systemFont) {
  FontROMSetup answer;
  answer.name = request.name;
  answer.source = request.source;
  answer.characters = std::string(jsonName(request.characters));
  answer.cellWidth = contents.cellWidth;
  answer.cellHeight = contents.cellHeight;
  answer.firstCode = contents.firstCode;
  answer.count = contents.count;
  answer.readLatency = request.readLatency();
  std::string missing;
  // Surrogates (0xD800 to 0xDFFF) and values from 0x110000 up are no characters and have no UTF-8
  // form, so they are left out of the text. 0xE9 is appended as two bytes.
  for (const auto code : contents.missing)
    if (code < 0xD800 || (code > 0xDFFF && code < 0x110000)) Utf8::append(missing, char32_t(code));
  // Stays unset when nothing printable was collected, even if contents.missing held only skipped
  // codes.
  if (!missing.empty()) answer.missing = std::move(missing);
  for (const auto& port : FontROMGenerator::ports(request, contents.cellWidth, contents.cellHeight))
    answer.ports.push_back(port.name);
  answer.instance = FontROMGenerator::instanceText(request, contents.cellWidth, contents.cellHeight, clock);
  auto notes = takeCost(answer, romCostSummary(estimate, "a font"));
  // Bits are numbered from 0 at the right, so a cell 8 wide has its leftmost pixel in bit 7. The
  // plural follows the latency: "1 clock", but "2 clocks".
  notes.push_back(fmt::format("row_bits bit {} is the leftmost pixel; pixel is the bit at column. Both come {} "
                              "clock{} after code, row and column.",
                              contents.cellWidth - 1, answer.readLatency, answer.readLatency == 1 ? "" : "s"));
  // With a custom list of "AB", A is read with code 0 and B with code 1, whatever their character
  // codes are.
  if (request.characters == FontROMRequest::Characters::custom)
    notes.push_back("code is the character's place in the custom list, from 0.");
  if (systemFont)
    notes.push_back("An installed font's licence decides whether its bitmaps may be shipped in a design: tell the "
                    "user; lat15-vga8 is public domain.");
  // Moves file and notes, so every note has to be added before this call.
  finishSetup(answer, std::move(file), std::move(notes), request.name,
              " in the design (the instance below), then simulate or build.");
  return answer;
}

// As with the image issues, the last else is a real case: custom was chosen without giving
// characters. The length limit is printed from customBytes, but the words in brackets after it are
// fixed text and have to be changed along with the constant.
std::string fontIssueText(const FontROMRequest::Issue& issue) {
  using I = FontROMRequest::Issue;
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, I::RepeatedCharacter>)
          return "\"" + found.character + "\" is twice in custom: each character once.";
        else if constexpr (std::is_same_v<T, I::TooManyCharacters>)
          return fmt::format("custom has {} characters; a font ROM keeps at most 256.", found.count);
        else if constexpr (std::is_same_v<T, I::NoSource>) return std::string(giveTheFontText);
        else if constexpr (std::is_same_v<T, I::CustomTooLong>)
          return fmt::format("custom is {} bytes long; it may have at most {} (256 characters of up to 4 bytes), and "
                             "nothing was stored.",
                             found.bytes, FontROMRequest::customBytes);
        else return "characters custom needs the characters in custom.";
      },
      issue.value);
}

// Two levels of variant are taken apart here: the converter's own problems, and inside P::Font the
// problem the bitmap font reader found. R names the alternatives of the inner one.
std::string fontProblemText(const FontConverter::Problem& problem, std::string_view source) {
  using P = FontConverter::Problem;
  using R = BitmapFontReader::Problem;
  return std::visit(
      [&](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, P::Unreadable>) {
          // Text equal to source means that only the name is known, as for images.
          if (found.text == source) return std::string(source) + " can't be read: check the path.";
          return std::string(source) + " couldn't be converted: " + found.text;
        } else if constexpr (std::is_same_v<T, P::Font>) {
          // The inner visit supplies the whole sentence. Its last else means that the file is in
          // neither of the two known formats.
          return std::visit(
              [&](const auto& reader) -> std::string {
                using U = std::decay_t<decltype(reader)>;
                if constexpr (std::is_same_v<U, R::BadLine>)
                  return fmt::format("{}, line {}, can't be read: {}", source, reader.line, reader.text);
                else if constexpr (std::is_same_v<U, R::CellTooLarge>)
                  return fmt::format("{} has {} × {} cells, more than 32 × 64.", source, reader.width, reader.height);
                else if constexpr (std::is_same_v<U, R::NoGlyphs>) return std::string(source) + " holds no glyphs.";
                else return std::string(source) + " isn't a BDF or GNU Unifont .hex file.";
              },
              found.problem.value);
        } else {
          // Reached for the remaining alternative: the font was read, but has none of the
          // characters asked for.
          return "None of the characters is in " + std::string(source) + ".";
        }
      },
      problem.value);
}

// Keys are required exactly where the field is a plain value and optional where it is a
// std::optional. A field that changes kind must change here too.
void readJson(JsonIn& in, ImageROMSetup& value) {
  in.required("name", value.name);
  in.required("source", value.source);
  in.required("format", value.format);
  in.required("transparency", value.transparency);
  in.required("width", value.width);
  in.required("height", value.height);
  in.optional("crop", value.crop);
  in.optional("scaling", value.scaling);
  in.optional("frames", value.frames);
  in.optional("frameWidth", value.frameWidth);
  in.optional("frameHeight", value.frameHeight);
  in.optional("tiles", value.tiles);
  in.required("wordBits", value.wordBits);
  in.required("words", value.words);
  in.optional("coloursUsed", value.coloursUsed);
  in.required("transparentPixels", value.transparentPixels);
  in.required("readLatency", value.readLatency);
  in.required("ports", value.ports);
  // The cast picks the overload for the base. Without it the call would choose this same function
  // again and never end.
  readJson(in, static_cast<BlockSetup&>(value));
}

// The keys must stay the same as in readJson above, or an answer would not survive being written
// and read back.
void writeJson(JsonOut& out, const ImageROMSetup& value) {
  out.put("name", value.name);
  out.put("source", value.source);
  out.put("format", value.format);
  out.put("transparency", value.transparency);
  out.put("width", value.width);
  out.put("height", value.height);
  out.put("crop", value.crop);
  out.put("scaling", value.scaling);
  out.put("frames", value.frames);
  out.put("frameWidth", value.frameWidth);
  out.put("frameHeight", value.frameHeight);
  out.put("tiles", value.tiles);
  out.put("wordBits", value.wordBits);
  out.put("words", value.words);
  out.put("coloursUsed", value.coloursUsed);
  out.put("transparentPixels", value.transparentPixels);
  out.put("readLatency", value.readLatency);
  out.put("ports", value.ports);
  // The base fields follow the ROM's own; the cast again keeps the call from recursing into this
  // function.
  writeJson(out, static_cast<const BlockSetup&>(value));
}

// missing is the only optional key of its own, since a font that has every character leaves it
// unset.
void readJson(JsonIn& in, FontROMSetup& value) {
  in.required("name", value.name);
  in.required("source", value.source);
  in.required("characters", value.characters);
  in.required("cellWidth", value.cellWidth);
  in.required("cellHeight", value.cellHeight);
  in.required("firstCode", value.firstCode);
  in.required("count", value.count);
  in.optional("missing", value.missing);
  in.required("readLatency", value.readLatency);
  in.required("ports", value.ports);
  readJson(in, static_cast<BlockSetup&>(value));
}

// Kept key for key in step with the reader above, with the base part last.
void writeJson(JsonOut& out, const FontROMSetup& value) {
  out.put("name", value.name);
  out.put("source", value.source);
  out.put("characters", value.characters);
  out.put("cellWidth", value.cellWidth);
  out.put("cellHeight", value.cellHeight);
  out.put("firstCode", value.firstCode);
  out.put("count", value.count);
  out.put("missing", value.missing);
  out.put("readLatency", value.readLatency);
  out.put("ports", value.ports);
  writeJson(out, static_cast<const BlockSetup&>(value));
}

}  // namespace quarnel::AgentSummary
