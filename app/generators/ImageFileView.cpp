/*
 * Shows a picture file above a bar with its name, its pixel size and buttons to export it and to
 * add or edit image ROMs made from it. The constructor fills the bar, then starts a thread that
 * decodes the file; the result returns through the main executor, which stores it in picture_ and
 * shows either the canvas or the placeholder. The bar is refilled whenever the project changes,
 * independently of the decoding. Export copies the file's bytes and never encodes the decoded
 * picture again.
 */
#include "generators/ImageFileView.hpp"

#include "pane/EditorPane.hpp"
#include "support/FileChooser.hpp"
#include "support/Files.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/QtText.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/ROMsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quarnel {

namespace {

/// Draws the picture centred, scaled to fit up to eight times, each pixel a
/// sharp block.
class SharpImage final : public QWidget {
 public:
  // Keeps the pointer rather than a copy, so a picture stored later in the view shows at the next
  // paint.
  SharpImage(const QImage* picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    setObjectName("sharpImage");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Null until the decoder delivers, and still null when the file couldn't be read.
    if (picture_->isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(ImageFileView::placement(picture_->size(), size()), *picture_);
  }

 private:
  const QImage* picture_;
};

}  // namespace

ImageFileView::ImageFileView(WorkspaceContext& model, GeneratedBlocksModel& generatedBlocks, ROMsModel& roms,
                             std::filesystem::path file, QWidget* parent)
    : QWidget(parent), model_(model), generatedBlocks_(generatedBlocks), roms_(roms), file_(std::move(file)) {
  setObjectName("imageFileView");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* area = new QWidget(this);
  area->setAutoFillBackground(true);
  auto* inset = new QVBoxLayout(area);
  inset->setContentsMargins(16, 16, 16, 16);
  canvas_ = new SharpImage(&picture_, area);
  inset->addWidget(canvas_);
  placeholder_ = new QLabel(tr("Can't Show the Image\nThis file can't be read as a picture."), area);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setForegroundRole(QPalette::PlaceholderText);
  placeholder_->hide();
  inset->addWidget(placeholder_);
  column->addWidget(area, 1);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto* bar = new QWidget(this);
  bar_ = new QHBoxLayout(bar);
  bar_->setContentsMargins(16, 10, 16, 10);
  bar_->setSpacing(10);
  auto* name = new QLabel(fromUtf8(file_.filename().string()), bar);
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  bar_->addWidget(name);
  size_ = new QLabel(bar);
  size_->setObjectName("imageFileSize");
  size_->setForegroundRole(QPalette::PlaceholderText);
  bar_->addWidget(size_);
  bar_->addStretch(1);
  export_ = new QPushButton(tr("Export…"), bar);
  export_->setObjectName("imageExport");
  export_->setToolTip(tr("Save a copy of this picture outside the project"));
  bar_->addWidget(export_);
  add_ = new QPushButton(bar);
  add_->setObjectName("imageAddROM");
  bar_->addWidget(add_);
  column->addWidget(bar);
  connect(export_, &QPushButton::clicked, this, &ImageFileView::exportPicture);
  connect(add_, &QPushButton::clicked, this, [this] { roms_.addImageROMForFile(file_); });
  subscriptions_.push_back(model_.project.observe([this] { fillBar(); }));
  // Needs bar_ and add_, so it runs after the bar is built; load comes last because its result
  // writes to the labels and the canvas.
  fillBar();
  load();
}

ImageFileView::~ImageFileView() = default;

void ImageFileView::registerMaker() {
  EditorPane::viewMakers()[PaneContent::Kind::imageFile] = [](WorkspaceModel& model, const PaneContent& content,
                                                                QWidget* parent) -> QWidget* {
    // Content whose identity isn't a file path gets no view.
    const auto* file = std::get_if<std::filesystem::path>(&content.identity);
    return file ? new ImageFileView(contextOf(model), capabilityOf<GeneratedBlocksModel>(model),
                                    capabilityOf<ROMsModel>(model), *file, parent)
                : nullptr;
  };
}

// Takes the smallest of the two side ratios and 8. A 100 × 50 picture in a 400 × 300 view has
// ratios 4 and 6, so it is drawn 400 × 200 at (0, 50); a 10 × 10 one has 40 and 30, so it stops at
// 80 × 80. An empty picture returns early, before its sides are used as divisors.
QRect ImageFileView::placement(QSize picture, QSize view) {
  if (picture.isEmpty()) return {};
  const double scale = std::min({double(view.width()) / picture.width(), double(view.height()) / picture.height(), 8.0});
  const double w = picture.width() * scale, h = picture.height() * scale;
  const double x = (view.width() - w) / 2, y = (view.height() - h) / 2;
  // The smallest rectangle with whole edges that holds it.
  const int left = int(std::floor(x)), top = int(std::floor(y));
  // QRect's second point is the last pixel inside, hence the -1. A 20 × 20 picture in a 165 × 165
  // view starts at 2.5 and ends at 162.5, which gives pixels 2 to 162.
  return QRect(QPoint(left, top), QPoint(int(std::ceil(x + w)) - 1, int(std::ceil(y + h)) - 1));
}

void ImageFileView::load() {
  // A large picture decodes away from the window; its header bounds it
  // first. The view waits for the decoder when it goes, and the picture
  // reaches it through the main executor, whose hand-over ThreadSanitizer
  // sees (Qt's thread pool and posted events lock with futexes it doesn't).
  loader_ = std::jthread([self = QPointer(this), path = QString::fromStdString(file_.string())] {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a 4000 × 3000 photo with a quarter turn
    // shows, and is labelled, as 3000 × 4000. The pixel count checked below is the same either
    // way.
    reader.setAutoTransform(true);
    QImage image;
    const QSize size = reader.size();
    // The product is taken in 64 bits, since 100000 × 100000 doesn't fit an int. A picture over
    // the limit isn't read, stays null and ends in the placeholder like an unreadable one.
    if (!size.isValid() || std::int64_t(size.width()) * size.height() <= maximumPixels) image = reader.read();
    QtMainExecutor::shared().post([self, image = std::move(image)] {
      // The view may be gone by the time the posted call runs.
      if (!self) return;
      self->picture_ = image;
      self->placeholder_->setVisible(image.isNull());
      self->canvas_->setVisible(!image.isNull());
      self->size_->setText(image.isNull() ? QString() : tr("%1 × %2 pixels").arg(image.width()).arg(image.height()));
      self->canvas_->update();
      // Sent after a failed load too, with picture_ null.
      Q_EMIT self->pictureLoaded();
    });
  });
}

void ImageFileView::fillBar() {
  // Deferred deletion keeps a button alive if its own click led to this refill.
  for (auto* button : edits_) button->deleteLater();
  edits_.clear();
  const auto roms = roms_.imageROMsUsingFile(file_);
  // Inserting at the index of add_ and counting up keeps the ROMs in their order, all before the
  // add button: with add_ at 4, two ROMs go to 4 and 5 and add_ moves to 6.
  int at = bar_->indexOf(add_);
  for (const auto& rom : roms) {
    auto* edit = new QPushButton(tr("Edit Image ROM “%1”…").arg(fromUtf8(rom.name)), add_->parentWidget());
    // The name is captured by value because `roms` ends with this method.
    connect(edit, &QPushButton::clicked, this, [this, name = rom.name] { generatedBlocks_.editImageROMNamed(name); });
    bar_->insertWidget(at++, edit);
    edits_.push_back(edit);
  }
  add_->setText(roms.empty() ? tr("Add Image ROM…") : tr("Add Another Image ROM…"));
}

// Returns nothing on success, otherwise the sentence to show. The whole file is read into memory
// before the destination is written.
std::optional<std::string> ImageFileView::copyPicture(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination) {
  std::error_code error;
  // The same file reached by another path needs no copy. With the error code given, a destination
  // that doesn't exist yet yields false instead of an exception, and the copy goes on.
  if (std::filesystem::equivalent(source, destination, error)) return std::nullopt;
  // The limit is 1,073,741,824 bytes. An error that isn't a FileError is reported as a picture too
  // large.
  const auto bytes = readFileLimited(source, std::int64_t(1) << 30);
  if (!bytes) return std::get_if<FileError>(&bytes.error()) ? std::get<FileError>(bytes.error()).message()
                                                           : "The picture is too large to copy.";
  // writes: writes where the user picked in a save panel
  if (auto written = writeFileAtomically(destination, *bytes); !written) return written.error().message();
  return std::nullopt;
}

// When exportAnswer or alertShown is set, it stands in for the file chooser or the message box. A
// cancelled choice does nothing, and a successful copy says nothing.
void ImageFileView::exportPicture() {
  std::optional<std::filesystem::path> destination;
  if (exportAnswer) {
    destination = exportAnswer(file_);
  } else {
    destination = FileChooser::chooseOne(this, {.title = tr("Export Picture"),
                                                .kind = FileChooser::Kind::newFile,
                                                .folder = file_.parent_path(),
                                                .selected = fromUtf8(file_.filename().string())});
  }
  if (!destination) return;
  const auto failure = copyPicture(file_, *destination);
  if (!failure) return;
  if (alertShown) return alertShown(fromUtf8(*failure));
  QMessageBox::warning(this, tr("The Picture Couldn't Be Exported"), fromUtf8(*failure));
}

}  // namespace quarnel
