/*
 * Turns one transcript row into a value the list can draw: rich-text blocks plus flags for the
 * frame, header and status. make() looks up the row's turn and item and branches on the row's
 * kind; tool calls go on to toolLook, which calls the HTML helpers for commands, diffs and result
 * lines. Nothing is kept between calls, so a look has to be made again when the transcript, the
 * expanded state or the palette changes. Transcript text goes through escaped() or
 * AgentMarkdown::html before it is put between tags.
 */
#include "agent/AgentRowLook.hpp"

#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentMarkdown.hpp"
#include "agent/AgentToolLabel.hpp"
#include "mcp/AgentToolSummary.hpp"
#include "support/QtText.hpp"

#include <QObject>

namespace quarnel {

namespace {

using Row = AgentTranscriptRows::Row;
using Look = AgentRowLook;

QColor secondary(const QPalette& palette) { return AgentColours::secondaryOf(palette); }

// Takes finished markup, so plain text must be escaped by the caller first. The two-argument arg()
// fills both places in one pass, so a "%1" inside the html is left as it is.
QString span(const QString& html, const QColor& colour) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(Look::colourName(colour), html);
}

QColor green() { return QColor(0x2e, 0xa0, 0x43); }
QColor red() { return QColor(0xe0, 0x3e, 0x36); }

// These tools show their change as a diff when expanded, so toolLook then drops their summary
// line.
bool isEditTool(const std::string& name) { return name == "Edit" || name == "MultiEdit" || name == "Write"; }

// Blocks are added in the order they appear: command or summary, result line, expanded details,
// denial message. The result line and the denial message show on a collapsed card as well.
Look toolLook(const AgentTranscript::ToolCall& call, bool expanded, const Look::Context& context) {
  Look look;
  look.frame = Look::Frame::card;
  look.headerSymbol = fromUtf8(AgentToolLabel::icon(call.name));
  look.headerTitle = Look::escaped(AgentToolLabel::title(call, context.root));
  look.chevron = AgentToolDetails::hasDetails(call);
  // An expanded flag left in the view's table has no effect on a call without details.
  look.expanded = expanded && look.chevron;
  if (auto preview = EditPreview::makeForApproval(call.name, call.input)) look.counts = preview->counts();

  // The order matters: a call waiting for approval or denied may have no result, and would read as
  // running if the result were tested first. An approved call falls through to the result tests,
  // and one that succeeded keeps Status::none.
  if (call.approval && std::holds_alternative<AgentTranscript::ToolCall::Pending>(*call.approval)) {
    look.status = Look::Status::waiting;
  } else if (call.approval && std::holds_alternative<AgentTranscript::ToolCall::Denied>(*call.approval)) {
    look.status = Look::Status::denied;
    look.statusHelp = QObject::tr("Denied");
  } else if (!call.result) {
    look.status = Look::Status::running;
  } else if (call.isError) {
    look.status = Look::Status::failed;
    look.statusHelp = QObject::tr("Failed");
  }

  // A Bash command is shown itself, limited to six lines, in place of the summary. If the input
  // has no command, or it isn't a string, the summary branch is tried instead.
  const auto command = call.name == "Bash" ? call.input.member("command") : std::nullopt;
  if (command && command->stringValue()) {
    const auto text = *command->stringValue();
    look.blocks.push_back({Look::commandHTML(text), Look::Font::monospaced, 6, 0,
                           AgentToolDetails::commandFades(text)});
  } else if (auto summary = AgentToolLabel::summary(call, context.root); summary && !(isEditTool(call.name) && look.expanded)) {
    look.blocks.push_back({span(Look::escaped(*summary), secondary(context.palette)), Look::Font::monospaced, 3});
  }
  if (auto line = AgentToolDetails::resultLine(call))
    look.blocks.push_back({Look::resultLineHTML(*line, context.palette), Look::Font::body});
  if (look.expanded) {
    // Held in a local because the get_if pointers below point into it. A diff is cut off by
    // height, at 300, rather than by a number of lines; any other alternative adds no block.
    const auto shown = AgentToolDetails::shown(call);
    if (const auto* diff = std::get_if<AgentToolDetails::Diff>(&shown))
      look.blocks.push_back({Look::diffHTML(diff->lines, context.palette), Look::Font::monospacedCaption, 0, 300});
    else if (const auto* output = std::get_if<AgentToolDetails::Output>(&shown))
      look.blocks.push_back({span(Look::escaped(AgentToolSummary::visible(output->text)), secondary(context.palette)),
                             Look::Font::monospacedCaption});
  }
  // The status mark says no more than "Denied"; the reason gets a block of its own unless it is
  // empty.
  if (call.approval)
    if (const auto* denied = std::get_if<AgentTranscript::ToolCall::Denied>(&*call.approval);
        denied && !denied->message.empty())
      look.blocks.push_back(
          {span(QObject::tr("Denied: ") + Look::escaped(denied->message), secondary(context.palette))});
  return look;
}

// Shown for the empty row and for a row whose turn no longer exists. The note about switched-off
// tools goes into the same block.
Look emptyLook(const Look::Context& context) {
  Look look;
  QString html = QStringLiteral("<p><b>%1</b></p><p>%2</p>")
                     .arg(QObject::tr("Ask Claude about your design, or to change it."),
                          span(QObject::tr("Uses your installed Claude Code. Quarnel saves a checkpoint before every "
                                           "message, so you can revert the changes."),
                               secondary(context.palette)));
  if (!context.toolsEnabled)
    html += QStringLiteral("<p>%1</p>")
                .arg(span(QStringLiteral("\u26A0 ") +
                              QObject::tr("Quarnel's tools are switched off in Settings \u2192 Agent: Claude can't "
                                          "build or read results."),
                          secondary(context.palette)));
  look.blocks.push_back({html});
  return look;
}

}  // namespace

// Writes alpha as a fraction with two decimals: the removed-line fill, red() at 0.13, becomes
// "rgba(224,62,54,0.13)".
QString AgentRowLook::colourName(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alphaF(), 0, 'f', 2);
}

QString AgentRowLook::escaped(const std::string& text) { return fromUtf8(AgentMarkdown::escaped(text)); }

// The word is looked up in the text after visible() has rewritten it, so the offset fits the
// string being cut. The three pieces are escaped after cutting, since escaping first would shift
// the offsets. For "  make all" with the word "make", at is 2 and the pieces are "  ", "make" and
// " all".
QString AgentRowLook::commandHTML(const std::string& command) {
  const auto shown = AgentToolSummary::visible(command);
  const auto word = AgentToolDetails::firstWord(shown);
  if (word.empty()) return escaped(shown);
  const auto at = shown.find(word);
  return escaped(shown.substr(0, at)) + "<b>" + escaped(std::string(word)) + "</b>" +
         escaped(shown.substr(at + word.size()));
}

// Each line is a table row of four cells: old number, new number, marker and text. A gap is a
// single cell across all four, so its colspan must follow any change in the columns.
QString AgentRowLook::diffHTML(const std::vector<EditPreview::Line>& lines, const QPalette& palette) {
  QColor tertiary = palette.color(QPalette::Text);
  tertiary.setAlphaF(0.4f);
  QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\">");
  for (const auto& line : lines) {
    if (const auto* gap = std::get_if<EditPreview::Line::Gap>(&line.kind)) {
      html += QStringLiteral("<tr><td colspan=\"4\" style=\"padding-left:8px\">%1</td></tr>")
                  .arg(span(QObject::tr("\u22EF %1 unchanged lines").arg(gap->count), secondary(palette)));
      continue;
    }
    // An unchanged line keeps these defaults: no fill, and a blank marker.
    QString background;
    QString marker = QStringLiteral("&nbsp;");
    if (std::holds_alternative<EditPreview::Line::Removed>(line.kind)) {
      QColor fill = red();
      fill.setAlphaF(0.13f);
      background = QStringLiteral(" style=\"background-color:%1\"").arg(colourName(fill));
      marker = QStringLiteral("\u2212");
    } else if (std::holds_alternative<EditPreview::Line::Added>(line.kind)) {
      QColor fill = green();
      fill.setAlphaF(0.15f);
      background = QStringLiteral(" style=\"background-color:%1\"").arg(colourName(fill));
      marker = QStringLiteral("+");
    }
    // A missing number, like an empty line of text below, becomes a non-breaking space so that the
    // cell still has content.
    const auto number = [&](const std::optional<std::int64_t>& n) {
      return n ? span(QString::number(*n), tertiary) : QStringLiteral("&nbsp;");
    };
    // All five values go into one arg() call. With chained calls, a source line containing "%1"
    // could be filled in by a later value.
    html += QStringLiteral("<tr%1><td width=\"34\" align=\"right\" style=\"padding-right:4px\">%2</td>"
                           "<td width=\"34\" align=\"right\" style=\"padding-right:4px\">%3</td>"
                           "<td width=\"14\" align=\"center\">%4</td><td>%5</td></tr>")
                .arg(background, number(line.oldNumber), number(line.newNumber), span(marker, secondary(palette)),
                     line.text.empty() ? QStringLiteral("&nbsp;") : escaped(AgentToolSummary::visible(line.text)));
  }
  return html + QStringLiteral("</table>");
}

// The first div holds symbol, title, clocks and waveform link on one line; detail and problem each
// follow in their own div when present.
QString AgentRowLook::resultLineHTML(const AgentToolDetails::ResultLine& line, const QPalette& palette) {
  const QString symbol = line.succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle");
  // The image source packs a symbol name and a #rrggbb colour into a "symbol:" name, which Qt
  // doesn't know itself: the document showing this html has to supply the image.
  QString first = QStringLiteral("<img src=\"symbol:%1:%2\" width=\"14\" height=\"14\"> %3")
                      .arg(symbol,
                           StatusColours::of(line.succeeded ? StatusColours::Tone::success : StatusColours::Tone::failure, palette).name(),
                           escaped(line.title));
  // Clocks that failed take the failure colour, so they stand out from the passed ones.
  for (const auto& [text, passed] : line.clocks)
    first += QStringLiteral(" &nbsp;") + span(escaped(text), passed ? secondary(palette) : StatusColours::of(StatusColours::Tone::failure, palette));
  if (line.waveform)
    first += QStringLiteral(" &nbsp; <a href=\"open-waveform\" title=\"%1\">%2</a>")
                 .arg(escaped(*line.waveform), QObject::tr("Open Waveform"));
  QString html = QStringLiteral("<div>%1</div>").arg(first);
  if (line.detail) html += QStringLiteral("<div>%1</div>").arg(span(escaped(*line.detail), secondary(palette)));
  if (line.problem)
    html += QStringLiteral("<div style=\"font-family:monospace; font-size:small\">%1</div>")
                .arg(span(escaped(AgentToolSummary::visible(*line.problem)), secondary(palette)));
  return html;
}

AgentRowLook AgentRowLook::make(const Row& row, const AgentTranscript& transcript, bool expanded,
                                const Context& context) {
  // Tested before any indexing, as a row holds positions in the transcript and not references.
  if (row.kind == Row::Kind::empty || row.turn >= transcript.turns.size()) return emptyLook(context);
  const auto& turn = transcript.turns[row.turn];
  Look look;
  switch (row.kind) {
    case Row::Kind::prompt:
      look.frame = Frame::bubble;
      // hasCheckpoint may be unset, so it is tested before it is called; the call is also skipped
      // while the panel is busy.
      look.revertButton = context.idle && context.hasCheckpoint && context.hasCheckpoint(turn.id);
      look.blocks.push_back({escaped(turn.prompt)});
      return look;
    case Row::Kind::streaming: {
      // Line by line, so that a streamed token lays out only the last line
      // again; emphasis across a line break shows once the message is whole.
      std::string_view rest = turn.streamingText;
      // "a\nb" gives two blocks, the first with joinsNext set. "a\n" gives "a" and an empty last
      // block, and empty text still gives one block. At the last line end is npos, so substr takes
      // all that remains.
      for (;;) {
        const auto end = rest.find('\n');
        look.blocks.push_back({fromUtf8(AgentMarkdown::html(rest.substr(0, end)))});
        if (end == std::string_view::npos) break;
        look.blocks.back().joinsNext = true;
        rest.remove_prefix(end + 1);
      }
      return look;
    }
    case Row::Kind::working:
      look.frame = Frame::capsule;
      look.working = true;
      look.blocks.push_back(
          {span(context.stopping ? QObject::tr("Stopping\u2026") : QObject::tr("Working\u2026"), secondary(context.palette))});
      return look;
    default:
      break;
  }
  // The remaining kinds refer to an item of the turn. A position past the end gives a look without
  // blocks.
  if (row.item >= turn.items.size()) return look;
  const auto& item = turn.items[row.item];
  if (const auto* text = std::get_if<AgentTranscript::Text>(&item)) {
    look.blocks.push_back({fromUtf8(AgentMarkdown::html(text->text))});
  } else if (const auto* thinking = std::get_if<AgentTranscript::Thinking>(&item)) {
    look.frame = Frame::card;
    look.headerSymbol = QStringLiteral("bubble.left");
    look.headerTitle = QObject::tr("Thinking");
    look.chevron = true;
    look.expanded = expanded;
    // The text is added only when expanded; a collapsed card is just its header.
    if (expanded) look.blocks.push_back({span(escaped(thinking->text), secondary(context.palette))});
  } else {
    // Takes anything else to be a tool call: std::get throws for another alternative, so a new
    // item type needs its own branch above.
    look = toolLook(std::get<AgentTranscript::ToolCall>(item), expanded, context);
  }
  return look;
}

}  // namespace quarnel
