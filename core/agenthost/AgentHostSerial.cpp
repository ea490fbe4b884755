// serial and hid_input: the board's UART through the window's serial
// session, so that the user sees the agent's traffic in the Serial Monitor
// and the port is given up for programming. Each call is bounded: at most
// 64 KiB sent, 30 s collected, 4,000 HID packets over at most 120 s.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/HIDInputAnswer.hpp"
#include "answers/SerialAnswers.hpp"
#include "readout/HIDMouseCoalescer.hpp"
#include "readout/HIDTyping.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/Graphemes.hpp"
#include "support/QuotedName.hpp"
#include "support/TextCompare.hpp"
#include "workspace/HIDInputModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

using namespace std::chrono_literals;

// Counts the bytes that go out, after hex is decoded and the line ending is appended, not the
// length of the argument.
constexpr std::size_t serialSendLimit = 65536;
constexpr std::size_t serialUntilLimit = 4096;
// Works together with hidCallTimeLimit in hidInput. At the default gap of 20 ms, 4,000 packets
// take 79.98 s and the packet limit binds; at 200 ms the time limit binds first, after 601
// packets.
constexpr std::size_t hidPacketLimit = 4000;
constexpr std::chrono::milliseconds hidCallTimeLimit = 120s;

MCPTool::Failure serialRefusal(std::string message) { return toolFailure(std::move(message)); }

// Builds the exchange from the arguments. Each path that returns nullopt sets refusal first, and
// serial shows that text to the agent. Sizes over a limit are refused, while times out of range
// are clamped.
std::optional<SerialExchange::Request> serialRequest(const ToolArguments& arguments, std::string& refusal) {
  using Ending = SerialExchange::LineEnding;
  // A missing or unknown name counts as no ending instead of refusing the call; case doesn't
  // matter.
  const auto ending = fromJsonName<Ending>(asciiLower(arguments.text("line_ending").value_or(""))).value_or(Ending::none);
  SerialExchange::Request request;
  // send_hex takes precedence: when it is given, send isn't looked at.
  if (const auto hex = arguments.nonEmptyText("send_hex")) {
    const auto bytes = SerialExchange::bytesFromHex(*hex);
    if (!bytes) {
      refusal = "send_hex isn't hex digits: " + shownName(*hex);
      return std::nullopt;
    }
    request.send = *bytes;
    // The line ending is added to hex bytes too, so a caller who wants the exact bytes leaves
    // line_ending out.
    const auto tail = SerialExchange::lineEndingBytes(ending);
    request.send.insert(request.send.end(), tail.begin(), tail.end());
  } else if (const auto text = arguments.text("send")) {
    request.send = SerialExchange::bytesToSend(*text, ending);
  }
  // Checked where both branches meet, with the ending included: 65,536 bytes of text without an
  // ending pass, but one more byte for a newline gets them refused.
  if (request.send.size() > serialSendLimit) {
    refusal = "send and send_hex are limited to " + std::to_string(serialSendLimit) + " bytes a call; this one has " +
              std::to_string(request.send.size()) + ".";
    return std::nullopt;
  }
  const auto seconds = arguments.number("seconds");
  // Not-a-number must be caught before the comparisons, as it would pass through both and reach
  // the integer cast, where the result is undefined. It and infinity give the default of 2 s.
  // Otherwise 0.05 becomes 0.1 and 100 ms, and 45 becomes 30 and 30,000 ms.
  const double bounded = !seconds || !std::isfinite(*seconds) ? 2.0 : *seconds < 0.1 ? 0.1 : std::min(*seconds, 30.0);
  request.time = std::chrono::milliseconds(std::int64_t(bounded * 1000));
  if (const auto until = arguments.nonEmptyText("until")) {
    // Converted like sent text but with no ending, so that the pattern holds just what the agent
    // wrote, whatever line_ending says.
    request.until = SerialExchange::bytesToSend(*until, Ending::none);
    if (request.until->size() > serialUntilLimit) {
      refusal = "until is limited to " + std::to_string(serialUntilLimit) + " bytes.";
      return std::nullopt;
    }
  }
  request.maxBytes = 65536;
  // Zero or a negative value leaves quiet as the request has it by default; a larger one is capped
  // at 30 s, the longest time a call can collect.
  if (const auto quiet = arguments.integer("quiet_ms"); quiet && *quiet > 0)
    request.quiet = std::chrono::milliseconds(std::min<std::int64_t>(*quiet, 30000));
  return request;
}

// Keeps "no port named" apart from "the board": a missing argument gives nullopt, an empty one or
// "board" gives the board. The comparison is exact, so "Board" is taken as a device path.
std::optional<SerialSession::Choice> portChoice(const ToolArguments& arguments) {
  const auto port = arguments.text("port");
  if (!port) return std::nullopt;
  if (port->empty() || *port == "board") return SerialSession::Choice::board();
  return SerialSession::Choice::device(*port);
}

// The pointer, the click, the keys, the text and the wheel, in this order,
// with what the answer says of them.
struct HIDCall {
  // In sending order; hidInput moves the list into the model, so its size has to be read before
  // that.
  std::vector<HIDPacket> packets;
  std::string pointer;
  std::vector<std::string> keys;
  // The text as it was given, including characters that went into skipped.
  std::optional<std::string> typed;
  std::string skipped;
};

// Joins the pieces without a leading separator. With x 10, y 20, dx 5 and a left click, pointer
// grows to "at 10, 20, then moved 5, 0, left click".
void addPointer(std::string& pointer, std::string_view separator, const std::string& piece) {
  pointer += (pointer.empty() ? std::string_view{} : separator);
  pointer += piece;
}

// Turns the arguments into one packet list without sending anything. The first argument that can't
// be used refuses the whole call, so a bad key name never leaves a click half done on the board.
std::expected<HIDCall, std::string> hidCall(const ToolArguments& arguments) {
  HIDCall call;
  const auto x = arguments.integer("x");
  const auto y = arguments.integer("y");
  if (x && y) {
    if (*x < 0 || *x > HIDPacket::positionLimit || *y < 0 || *y > HIDPacket::positionLimit)
      return std::unexpected("x and y are pixels of the picture, 0\u2013" + std::to_string(HIDPacket::positionLimit) + ".");
    call.packets.push_back(HIDPacket::position(*x, *y));
    call.pointer = "at " + std::to_string(*x) + ", " + std::to_string(*y);
  } else if (arguments.member("x") || arguments.member("y")) {
    return std::unexpected("Give x and y together (an absolute position), or dx/dy for a move.");
  }
  const auto dx = arguments.integer("dx").value_or(0);
  const auto dy = arguments.integer("dy").value_or(0);
  // A move of 0, 0 adds no packets, so a call with nothing else ends in the "Nothing to send"
  // refusal below.
  if (dx != 0 || dy != 0) {
    // The coalescer hands back a list, so one move can take several packets, and these count
    // towards the packet limit.
    HIDMouseCoalescer move;
    move.dx = double(std::clamp<std::int64_t>(dx, -500, 500));
    move.dy = double(std::clamp<std::int64_t>(dy, -500, 500));
    for (auto& packet : move.drain()) call.packets.push_back(packet);
    // Tells the clamped distance, not the requested one: dx 800 is answered as "moved 500".
    addPointer(call.pointer, ", then ",
               "moved " + std::to_string(std::clamp<std::int64_t>(dx, -500, 500)) + ", " +
                   std::to_string(std::clamp<std::int64_t>(dy, -500, 500)));
  }
  if (const auto click = arguments.nonEmptyText("click")) {
    const auto name = asciiLower(*click);
    // "double" is the left button, pressed twice below; an unknown name ends up as no button and
    // is refused.
    const auto button = name == "left" || name == "double" ? HIDButtons::left()
                        : name == "right"                  ? HIDButtons::right()
                        : name == "middle"                 ? HIDButtons::middle()
                                                           : HIDButtons::none();
    if (button.isEmpty()) return std::unexpected(std::string("click is left, right, middle or double."));
    // Each click is a packet with the button and one without it, which releases it. A double click
    // therefore makes four packets: press, release, press, release.
    for (int times = name == "double" ? 2 : 1; times > 0; --times) {
      call.packets.push_back(HIDPacket::move(0, 0, button));
      call.packets.push_back(HIDPacket::move(0, 0));
    }
    addPointer(call.pointer, ", ", name + " click");
  }
  for (const auto& combination : arguments.texts("keys")) {
    auto pressed = HIDTyping::parseCombination(combination);
    if (!pressed) {
      if (std::holds_alternative<HIDTyping::Failure::Empty>(pressed.error().value))
        return std::unexpected(std::string("An empty key combination."));
      // std::get relies on UnknownKey being the one alternative besides Empty; with a third kind
      // of failure it would throw here.
      return std::unexpected("Unknown key \"" + shownName(std::get<HIDTyping::Failure::UnknownKey>(pressed.error().value).name) +
                             "\" in \"" + shownName(combination) +
                             "\". Use names like return, escape, tab, space, backspace, up, down, left, right, "
                             "f1\u2013f20, home, end, pageup, pagedown, or a character; modifiers ctrl, shift, alt, cmd.");
    }
    call.packets.insert(call.packets.end(), pressed->begin(), pressed->end());
    call.keys.push_back(combination);
  }
  if (const auto text = arguments.nonEmptyText("text")) {
    // Counts characters as a reader sees them, so a letter with a combining accent is one, not
    // two.
    if (graphemeCount(*text) > 500) return std::unexpected(std::string("text is limited to 500 characters a call."));
    auto typed = HIDTyping::packetsForText(*text);
    call.packets.insert(call.packets.end(), typed.packets.begin(), typed.packets.end());
    // Characters without a key don't refuse the call; they are gathered so that the answer can
    // name them.
    for (const auto& character : typed.skipped) call.skipped += character;
    call.typed = *text;
  }
  if (const auto wheel = arguments.integer("wheel"); wheel && *wheel != 0) {
    HIDMouseCoalescer turn;
    turn.dz = double(std::clamp<std::int64_t>(*wheel, -100, 100));
    for (auto& packet : turn.drain()) call.packets.push_back(packet);
  }
  // From here on a returned call has at least one packet, which hidInput needs for its count - 1.
  // Skipped characters are the reason for a refusal just when nothing else was left to send.
  if (call.packets.empty()) {
    if (!call.skipped.empty())
      return std::unexpected("None of the text has a key on a US keyboard: " + shownName(call.skipped) + ".");
    return std::unexpected(std::string("Nothing to send: give text, keys, x/y, dx/dy, click or wheel."));
  }
  return call;
}

}  // namespace

// Answers in one of two ways: a listing is answered right here, while an exchange goes to the
// window's serial model and is answered from its callback.
void AgentHost::serial(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  if (!workspace)
    return done(std::unexpected(serialRefusal("Open the project in Quarnel first: the serial port is opened through its window.")));
  const ToolArguments arguments(request.arguments);
  // Comes before the exchange is read, so a listing isn't refused for a bad send argument.
  if (arguments.isTrue("list")) {
    AgentSummary::SerialPorts listing;
    const auto board = capabilityOf<ProjectBoardModel>(*workspace).projectBoardEntry();
    for (const auto& endpoint : capabilityOf<SerialModel>(*workspace).serialEndpoints())
      listing.ports.push_back({endpoint.path, endpoint.isBoard && board ? board->board.name : endpoint.label,
                               endpoint.isBoard, std::nullopt});
    // Derived from the finished list, so it has to follow the loop.
    listing.note = AgentSummary::serialPortsNote(listing.ports);
    return done(checkedResult(AgentSummary::answerJson(listing)));
  }
  std::string refusal;
  auto exchange = serialRequest(arguments, refusal);
  if (!exchange) return done(std::unexpected(serialRefusal(refusal)));
  std::optional<std::int64_t> baud;
  // Stays empty when no rate is given, which leaves the choice to the serial model; a given rate
  // is clamped, so 100 becomes 300.
  if (const auto rate = arguments.integer("baud")) baud = std::clamp<std::int64_t>(*rate, 300, 4'000'000);
  capabilityOf<SerialModel>(*workspace)
      .serialForAgent(std::move(*exchange), portChoice(arguments), baud, SerialLog::Source::claude,
                      [done = std::move(done)](std::expected<SerialModel::SerialOutcome, SerialUnavailable> outcome) {
                        if (!outcome) return done(std::unexpected(serialRefusal(outcome.error().agentText())));
                        // Path and rate come from the outcome, not from the arguments, because the
                        // agent may have named neither.
                        done(checkedResult(AgentSummary::answerJson(
                            AgentSummary::serialResult(outcome->result, outcome->path, outcome->baud))));
                      });
}

void AgentHost::hidInput(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  if (!workspace)
    return done(std::unexpected(
        serialRefusal("Open the project in Quarnel first: the board's serial port is opened through its window.")));
  const ToolArguments arguments(request.arguments);
  auto call = hidCall(arguments);
  if (!call) return done(std::unexpected(serialRefusal(call.error())));
  const auto gap = std::chrono::milliseconds(std::clamp<std::int64_t>(arguments.integer("gap_ms").value_or(20), 5, 200));
  const auto count = call->packets.size();
  // Packets have one gap fewer than their count. 700 packets at 200 ms need 699 × 200 ms = 139.8 s
  // and are refused, though they are well under 4,000.
  if (count > hidPacketLimit || gap * std::int64_t(count - 1) > hidCallTimeLimit)
    return done(std::unexpected(serialRefusal(
        "This call makes " + std::to_string(count) + " packets " + std::to_string(gap.count()) +
        " ms apart; one call sends at most " + std::to_string(hidPacketLimit) + " packets within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hidCallTimeLimit).count()) +
        " s. Split it, or lower gap_ms.")));
  // Filled before the packets are handed over. Parts that the call didn't use stay unset, so they
  // aren't reported as empty text.
  AgentSummary::HIDInput answer;
  answer.packets = std::int64_t(count);
  answer.typed = call->typed;
  if (!call->skipped.empty()) answer.skipped = call->skipped;
  if (!call->keys.empty()) answer.keys = call->keys;
  if (!call->pointer.empty()) answer.pointer = call->pointer;
  capabilityOf<HIDInputModel>(*workspace)
      .hidForAgent(std::move(call->packets), gap,
                   [answer = std::move(answer),
                    done = std::move(done)](std::expected<std::string, SerialUnavailable> sent) mutable {
                     if (!sent) return done(std::unexpected(serialRefusal(sent.error().agentText())));
                     // The port is known once the packets are sent, so the callback completes its
                     // own copy of the answer; that is why the lambda is mutable.
                     answer.port = *sent;
                     done(checkedResult(AgentSummary::answerJson(answer)));
                   });
}

}  // namespace quarnel
