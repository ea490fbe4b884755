/*
 * Holds an editable font ROM request and keeps the form, the glyph preview and the instance text
 * in step with it. Edits to the source, characters or name change request_ and pass through
 * edited(), which refreshes the controls at once and restarts a pause timer. When the timer runs
 * out, runCheck() gives the request to ROMsModel, and the answer comes back through checks_ into
 * showCheck(). Creation is offered only for a settled check with contents and no issues. Creating,
 * rendering and removing are handed to ROMsModel too, and their failures are shown on the sheet.
 */
#include "generators/FontROMSheet.hpp"

#include "generators/GeneratorFields.hpp"
#include "generators/ScrolledForm.hpp"
#include "generators/InstancePanel.hpp"
#include "generators/PixelPreview.hpp"
#include "generators/ProjectFileChooser.hpp"
#include "generation/fonts/FontText.hpp"
#include "generation/fonts/SystemFontRenderer.hpp"
#include "support/QtText.hpp"
#include "support/ReadableFile.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/ROMsModel.hpp"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <fmt/format.h>

#include <tuple>

namespace quarnel {

namespace {

using Characters = FontROMRequest::Characters;

// A BDF drawn from an installed font, as its opening comment says.
bool isRenderedFontSource(const std::filesystem::path& root, const std::string& source) {
  // The extension is tested first, so a .hex source is answered without opening a file. A file
  // that can't be opened or read counts as not rendered, which leaves the licence warning off.
  if (!source.ends_with(".bdf")) return false;
  auto file = ReadableFile::openInside(root, source, source);
  if (!file) return false;
  // The mark is looked for in the opening comment, so the first 128 bytes are enough and a large
  // font isn't read whole.
  const auto head = file->read(0, 128);
  return head && SystemFontRenderer::isRendered(*head);
}

}  // namespace

// The base class is initialised before the members, so it can still read model and request here;
// both are moved from only afterwards. savedName_ copies the name out of request_, which works
// because request_ is declared before it. The body builds all widgets first, then connects them,
// then refreshes and starts the first check, since refreshControls() touches nearly every widget
// made above it.
FontROMSheet::FontROMSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                           ROMsModel& roms, FontROMRequest request, QWidget* parent)
    : GeneratorSheet(tr("Font ROM"), GeneratorFields::holds(model->project.get(), &Project::fonts, request.name),
                     parent),
      model_(std::move(model)),
      generatedBlocks_(generatedBlocks),
      roms_(roms),
      request_(std::move(request)),
      savedName_(request_.name) {
  setObjectName("fontROMSheet");
  setMinimumSize(600, 720);
  auto* sections = scrolledForm(form(), this);

  auto* fontBox = GeneratorFields::section(tr("Font"), this);
  auto* fontRows = new QFormLayout(fontBox);
  font_ = new QComboBox(fontBox);
  font_->setObjectName("fontSource");
  fontRows->addRow(tr("Font"), font_);
  choose_ = new QPushButton(tr("Choose…"), fontBox);
  choose_->setObjectName("fontChooseFile");
  choose_->setAutoDefault(false);
  fontRows->addRow(tr("Font File"), choose_);
  auto* installed = new QHBoxLayout;
  family_ = new QComboBox(fontBox);
  family_->setObjectName("fontFamily");
  family_->setMinimumWidth(180);
  for (const auto& family : SystemFontRenderer::families()) family_->addItem(fromUtf8(family));
  const int mono = family_->findText("DejaVu Sans Mono");
  // findText gives -1 when the family isn't installed, and max turns that into 0, the first family
  // in the list.
  family_->setCurrentIndex(std::max(mono, 0));
  size_ = GeneratorFields::countField(12, 6, 32, fontBox);
  size_->setObjectName("fontSize");
  size_->setSuffix(tr(" px"));
  render_ = new QPushButton(tr("Render"), fontBox);
  render_->setObjectName("fontRender");
  render_->setAutoDefault(false);
  installed->addWidget(family_, 1);
  installed->addWidget(size_);
  installed->addWidget(render_);
  fontRows->addRow(tr("Installed Font"), installed);
  keptCellNote_ = GeneratorFields::secondary(QString(), fontBox);
  fontRows->addRow(keptCellNote_);
  licence_ = new QLabel(fontBox);
  licence_->setObjectName("fontLicence");
  licence_->setWordWrap(true);
  fontRows->addRow(licence_);
  fontRows->addRow(GeneratorFields::secondary(
      tr("Bitmap fonts as BDF or GNU Unifont .hex files. An installed font is drawn into pixels at the size you choose "
         "and saved as a BDF in assets/fonts/."),
      fontBox));
  sections->addWidget(fontBox);

  auto* charactersBox = GeneratorFields::section(tr("Characters"), this);
  auto* characterRows = new QFormLayout(charactersBox);
  characters_ = new QComboBox(charactersBox);
  characters_->setObjectName("fontCharacters");
  // The enum value is stored as item data, so the order of the list is free to differ from the
  // order of the enum. The lookup below and the handler for a changed choice both go through that
  // data.
  for (const auto set : {Characters::ascii, Characters::latin1, Characters::cp437, Characters::custom})
    characters_->addItem(fromUtf8(FontText::characterSetName(set)), int(set));
  characters_->setCurrentIndex(characters_->findData(int(request_.characters)));
  characterRows->addRow(tr("Characters"), characters_);
  custom_ = new QLineEdit(fromUtf8(request_.custom.value_or("")), charactersBox);
  custom_->setObjectName("fontCustom");
  custom_->setPlaceholderText("0123456789SCORE");
  custom_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  characterRows->addRow(tr("Characters"), custom_);
  charactersFooter_ = GeneratorFields::secondary(QString(), charactersBox);
  characterRows->addRow(charactersFooter_);
  sections->addWidget(charactersBox);

  preview_ = new PixelPreview(420, this);
  sections->addWidget(preview_, 0, Qt::AlignHCenter);
  // The end of the form supplies the result view, name field, name footer and instance panel.
  // These four pointers have no value before the tie below, so nothing may refresh the controls
  // earlier.
  const auto end = addFormEnd(sections, request_.name, tr("Choose a font to see the instance."));
  std::tie(result_, name_, nameFooter_, instance_) = std::tuple(end.result, end.name, end.nameFooter, end.instance);

  pause_ = GeneratorFields::pauseTimer(this, [this] { runCheck(); });
  // Replaces the 350 ms that pauseTimer sets, so this sheet checks 300 ms after the last edit.
  pause_->setInterval(300);
  // activated is sent only for a choice made by the user, so refilling the list in
  // refreshControls() can't change the source. The row for the project's own file carries "file"
  // instead of a built-in font's id; choosing it finds no such font and leaves the request as it
  // is.
  connect(font_, &QComboBox::activated, this, [this](int index) {
    const auto id = font_->itemData(index).toString().toStdString();
    if (const auto* builtin = BundledFont::withID(id)) setSource(builtin->sourcePath());
  });
  // Connected after the initial index was set, so opening the sheet doesn't count as an edit.
  connect(characters_, &QComboBox::currentIndexChanged, this, [this] {
    request_.characters = Characters(characters_->currentData().toInt());
    edited();
  });
  connect(custom_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An emptied field is stored as no custom text rather than as an empty string.
    request_.custom = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    edited();
  });
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    request_.name = text.trimmed().toStdString();
    edited();
  });
  connect(choose_, &QPushButton::clicked, this, &FontROMSheet::chooseFile);
  connect(render_, &QPushButton::clicked, this, &FontROMSheet::renderFont);
  connect(this, &GeneratorSheet::createRequested, this, &FontROMSheet::create);
  connect(this, &GeneratorSheet::removeRequested, this, &FontROMSheet::remove);
  refreshControls();
  runCheck();
}

// Two layers have to be present: the check must carry contents, and these must hold a converted
// font. The double dereferences of contents elsewhere in the sheet rely on this having returned
// true first.
bool FontROMSheet::hasContents() const {
  const auto& check = checks_.check();
  return check && check->contents && *check->contents;
}

void FontROMSheet::setSource(std::string source) {
  request_.source = std::move(source);
  edited();
}

// The name, footers and instance follow each edit immediately, while the conversion waits for the
// pause. Every further edit restarts the timer, so a run of typing leads to one check.
void FontROMSheet::edited() {
  refreshControls();
  pause_->start();
}

void FontROMSheet::chooseFile() {
  const auto chosen =
      ProjectFileChooser::choose(this, tr("Choose a Font"), tr("Choose a bitmap font: BDF or GNU Unifont .hex."),
                                 tr("Bitmap fonts (*.bdf *.hex)"), model_->rootURL);
  // A cancelled dialog leaves the request and any shown failure alone.
  if (!chosen) return;
  // The request names its source by a path in the project, so the path that comes back is stored,
  // not the one chosen. On failure the old source stays.
  auto path = ProjectFileChooser::intoProject(*chosen, model_->rootURL, "assets/fonts");
  if (!path) return showFailure("The font couldn't be copied into the project: " + path.error());
  showFailure(std::nullopt);
  setSource(*path);
}

void FontROMSheet::renderFont() {
  // keptCell_ is empty unless a saved sheet has already converted a font; when set, it passes on
  // the cell the drawn glyphs have to keep. A successful render becomes the source just as a
  // chosen file does.
  auto path = roms_.renderSystemFont(family_->currentText().toStdString(), size_->value(), request_, keptCell_);
  if (!path) return showFailure("The font couldn't be rendered: " + path.error());
  showFailure(std::nullopt);
  setSource(*path);
}

// Brings every control in line with request_ and the latest check. It starts no check itself, so
// edited(), runCheck() and showCheck() can all call it without looping.
void FontROMSheet::refreshControls() {
  // The picker offers the built-in fonts, and the file the request names.
  const BundledFont* builtin = nullptr;
  for (const auto& font : BundledFont::all())
    if (font.sourcePath() == request_.source) builtin = &font;
  font_->blockSignals(true);
  font_->clear();
  for (const auto& font : BundledFont::all())
    font_->addItem(fromUtf8(font.name + " — " + font.licence), fromUtf8(font.id));
  // A source that matches no built-in font gets a row of its own at the end, which is why count()
  // - 1 selects it below.
  if (!builtin) font_->addItem(fromUtf8(request_.source), "file");
  font_->setCurrentIndex(builtin ? font_->findData(fromUtf8(builtin->id)) : font_->count() - 1);
  font_->blockSignals(false);
  keptCellNote_->setVisible(keptCell_.has_value());
  if (keptCell_)
    keptCellNote_->setText(tr("An installed font is drawn into the %1 × %2 cell of the font it replaces, so the design "
                              "reading it keeps working. Choose the size that fills the cell best.")
                               .arg(keptCell_->first)
                               .arg(keptCell_->second));
  QPalette palette = licence_->palette();
  // Three cases: a font rendered from an installed one gets the warning, a built-in one its
  // licence note in a quiet colour, and any other file no text, which hides the label.
  if (!builtin && isRenderedFontSource(model_->rootURL, request_.source)) {
    licence_->setText(QString::fromUtf8("⚠ ") +
                      tr("An installed font's licence decides whether its bitmaps may go into your design. For designs "
                         "you share, use Lat15-VGA8 or a font whose licence allows it."));
    palette.setColor(QPalette::WindowText, QColor(0xc0, 0x70, 0x10));
  } else if (builtin) {
    licence_->setText(fromUtf8(FontText::licenceNote(*builtin)));
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::PlaceholderText));
  } else {
    licence_->clear();
  }
  licence_->setPalette(palette);
  licence_->setVisible(!licence_->text().isEmpty());
  const bool custom = request_.characters == Characters::custom;
  setRowShown(custom_, custom);
  charactersFooter_->setText(custom ? tr("Each character once; its code is its place in the list, from 0.")
                                    : tr("The code is the character's code: “A” is 65."));
  nameFooter_->setText(tr("Quarnel writes src/fonts/%1.v and reads the font into build/fonts/ before every build and "
                          "simulation.")
                           .arg(fromUtf8(request_.name)));
  std::optional<std::string> instance;
  // The cell size comes from the check and the names from the request, so there is no instance
  // text until a font has converted.
  if (hasContents()) {
    const auto& contents = **checks_.check()->contents;
    instance = FontROMGenerator::instanceText(request_, contents.cellWidth, contents.cellHeight,
                                              generatedBlocks_.instanceClockName());
  }
  instance_->setInstance(instance);
  // One clock and several clocks are whole sentences of their own, so that each can be translated
  // as a unit.
  instance_->setFooter(request_.readLatency() == 1
                           ? tr("Paste it into your design and connect the wires. row_bits and pixel come one clock "
                                "after code, row and column.")
                           : tr("Paste it into your design and connect the wires. row_bits and pixel come %1 clocks "
                                "after code, row and column.")
                                 .arg(request_.readLatency()));
  // isSettled() is needed besides the other two, because contents without issues may belong to a
  // request that has been edited since.
  setCreatable(hasContents() && checks_.check()->issues.empty() && checks_.isSettled());
}

std::vector<CheckResultView::Row> FontROMSheet::rowsFor(const ROMsModel::FontCheck& check,
                                                        const FontROMRequest& request) {
  using Row = CheckResultView::Row;
  // The rows shared by ROMs with a source file come from sourcedROMRows; the lambda adds what only
  // a font has. 95 glyphs in 8 by 16 cells give "95 characters, 8 × 16 cells", followed by a note
  // if the font lacks some of the characters asked for.
  return CheckResultView::sourcedROMRows<FontText>(
      check, request, tr("font"), [](const FontConverter::Contents& contents, std::vector<Row>& rows) {
        rows.push_back({Row::Kind::value,
                        fromUtf8(fmt::format("{} characters, {} × {} cells", contents.count, contents.cellWidth,
                                             contents.cellHeight)),
                        tr("Glyphs")});
        if (!contents.missing.empty())
          rows.push_back({Row::Kind::note, fromUtf8(FontText::missingText(contents.missing))});
      });
}

void FontROMSheet::runCheck() {
  auto answer = checks_.begin(this, request_, [this] {
    // The first font that converts in an editing sheet fixes the cell an
    // installed font is drawn into.
    if (isSaved() && !keptCell_ && hasContents()) {
      // Set once and never replaced, and before showCheck() so that the note about the cell
      // appears with this answer. If the saved font converts to 8 × 16 and an 8 × 8 file is chosen
      // next, rendering still gets 8 × 16, the size the existing design reads.
      const auto& contents = **checks_.check()->contents;
      keptCell_ = ROMsModel::KeptCell{contents.cellWidth, contents.cellHeight};
    }
    showCheck();
  });
  // The checking state is set before the request is handed over, so even an answer given at once
  // would end it properly in showCheck().
  result_->setChecking(true);
  if (!preview_->hasImage()) preview_->setMessage(tr("Reading the font…"));
  refreshControls();
  roms_.checkFontROM(request_, std::move(answer));
}

// Runs only from the callback given to checks_.begin, so both the check and the request it answers
// are there to dereference. The rows are built from that checked request, as request_ may have
// moved on.
void FontROMSheet::showCheck() {
  result_->setChecking(false);
  const auto rows = rowsFor(*checks_.check(), *checks_.checked());
  result_->setRows(rows);
  preview_->setImage(hasContents() ? std::optional(FontText::glyphSheet(**checks_.check()->contents)) : std::nullopt);
  // Without glyphs the box says why, rather than standing empty.
  const auto* problem = CheckResultView::firstProblem(rows);
  preview_->setMessage(problem ? problem->text : tr("No glyphs to show."),
                       problem ? std::optional(CheckResultView::toneOf(*problem)) : std::nullopt);
  refreshControls();
}

void FontROMSheet::create() {
  // The failure text and the file name are taken from this copy, so they describe what was sent
  // even if the form changes before the answer. A font named score is announced as
  // src/fonts/score.v.
  const auto current = request_;
  roms_.addFontROM(current, [done = startCreate(generatedBlocks_.writtenSentence("src/fonts/" + current.name + ".v", current.name)), current](auto failure) {
    done(failure ? std::optional(ROMsModel::fontWriteProblem(*failure, current.name, current.source)) : std::nullopt);
  });
}

GeneratorFields::Removal FontROMSheet::removal() {
  // The %1 stays in the question here; confirmRemoval fills in the name.
  return {tr("Remove the font ROM “%1”?"),
          tr("Quarnel deletes its file in src/fonts/ and its contents. The font file stays; remove the instance "
             "from your design yourself.")};
}

void FontROMSheet::remove() {
  // Uses the name the sheet was opened with, since the name field may hold an edit that was never
  // written. The sheet is marked as writing only after the user agrees, and closingOn ends that
  // state.
  if (!GeneratorFields::confirmRemoval(this, savedName_, removal())) return;
  setWriting(true);
  roms_.removeFontROM(savedName_, GeneratorFields::closingOn(this));
}

}  // namespace quarnel
