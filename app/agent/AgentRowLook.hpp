#pragma once
// What one row of the Agent panel's transcript shows, as rich-text blocks
// and the few parts the list draws itself (frames, status marks, the
// revert button, elapsed time and spinner). Made from the model's
// transcript and the view's side table of expanded cards.

#include "agent/AgentToolDetails.hpp"
#include "agent/AgentTranscript.hpp"
#include "agent/AgentTranscriptRows.hpp"

#include <QColor>
#include <QPalette>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quarnel {

struct AgentRowLook {
  enum class Frame { none, bubble, card, capsule };
  enum class Status { none, waiting, denied, running, failed };
  enum class Font { body, caption, monospaced, monospacedCaption };
  struct Block {
    QString html;
    Font font = Font::body;
    int maxLines = 0;       ///< 0: no limit
    int maxHeight = 0;      ///< 0: no limit; cut off below
    bool fades = false;     ///< the lower part fades out
    bool joinsNext = false; ///< no gap below: the next block goes on with this text
  };

  Frame frame = Frame::none;
  /// A card's header: its symbol and title, and what the list draws at its right.
  std::optional<QString> headerSymbol;
  QString headerTitle;
  Status status = Status::none;
  QString statusHelp;
  std::optional<std::pair<std::int64_t, std::int64_t>> counts;  ///< added, removed
  bool chevron = false;
  bool expanded = false;
  bool revertButton = false;
  bool working = false;  ///< the working indicator: elapsed time and spinner at the right
  std::vector<Block> blocks;

  struct Context {
    std::filesystem::path root;
    bool idle = true;
    bool stopping = false;
    bool toolsEnabled = true;
    std::function<bool(std::int64_t turn)> hasCheckpoint;
    QPalette palette;
  };
  static AgentRowLook make(const AgentTranscriptRows::Row& row, const AgentTranscript& transcript, bool expanded,
                           const Context& context);

  /// The edit preview's lines as a numbered diff table.
  static QString diffHTML(const std::vector<EditPreview::Line>& lines, const QPalette& palette);
  static QString resultLineHTML(const AgentToolDetails::ResultLine& line, const QPalette& palette);
  /// The command with its first word in bold, control characters written out.
  static QString commandHTML(const std::string& command);
  static QString escaped(const std::string& text);
  static QString colourName(const QColor& colour);
};

}  // namespace quarnel
