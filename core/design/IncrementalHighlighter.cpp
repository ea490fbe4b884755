/*
 * Keeps, for each line, its tokens and the lexer state at its end, from which the next line is
 * lexed. build fills both lists; update expects them to match the text before the edit, while text
 * and lines are those after it, so it must run once for each edit, in order.
 */
#include "design/IncrementalHighlighter.hpp"

namespace quarnel {

namespace {

std::u16string_view lineContent(std::u16string_view text, const LineIndex& lines, std::int64_t line) {
  const auto [start, length] = lines.contentRange(line, text);
  return text.substr(std::size_t(start), std::size_t(length));
}

}  // namespace

IncrementalHighlighter IncrementalHighlighter::build(std::shared_ptr<const Lexer> lexer, std::u16string_view text,
                                                     const LineIndex& lines) {
  IncrementalHighlighter h{std::move(lexer), {}, {}};
  h.lineTokens.reserve(std::size_t(lines.lineCount()));
  h.endStates.reserve(std::size_t(lines.lineCount()));
  LexerState state;
  for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
    LexedLine lexed = h.lexer->lex(lineContent(text, lines, i), state);
    state = lexed.endState;
    h.lineTokens.push_back(std::move(lexed.tokens));
    h.endStates.push_back(state);
  }
  return h;
}

IncrementalHighlighter::LineRange IncrementalHighlighter::update(std::int64_t from, std::int64_t length,
                                                                std::u16string_view text, const LineIndex& lines) {
  const std::int64_t newCount = lines.lineCount();
  const std::int64_t oldCount = std::int64_t(endStates.size());
  const std::int64_t first = lines.line(from), last = lines.line(from + length);
  const std::int64_t oldLast = last + (oldCount - newCount);
  const std::int64_t start = std::max<std::int64_t>(first - 1, 0);
  const LexerState oldEnd = endStates[std::size_t(oldLast)];
  // Lines start to oldLast become start to last: only the difference is
  // inserted or erased, so an edit inside one line moves no later entry.
  const auto count = last - start + 1, spanBefore = oldLast - start + 1;
  if (count > spanBefore) {
    lineTokens.insert(lineTokens.begin() + oldLast + 1, std::size_t(count - spanBefore), {});
    endStates.insert(endStates.begin() + oldLast + 1, std::size_t(count - spanBefore), oldEnd);
  } else if (count < spanBefore) {
    lineTokens.erase(lineTokens.begin() + start + count, lineTokens.begin() + oldLast + 1);
    endStates.erase(endStates.begin() + start + count, endStates.begin() + oldLast + 1);
  }
  for (auto line = start; line < start + count; ++line) {
    lineTokens[std::size_t(line)].clear();
    endStates[std::size_t(line)] = oldEnd;
  }
  LexerState state = start == 0 ? LexerState{} : endStates[std::size_t(start - 1)];
  std::int64_t line = start;
  for (; line < newCount; ++line) {
    LexedLine lexed = lexer->lex(lineContent(text, lines, line), state);
    state = lexed.endState;
    lineTokens[std::size_t(line)] = std::move(lexed.tokens);
    // Must be compared before the new state is stored. From last on, an equal state means the
    // following lines keep their tokens; an earlier match proves nothing, as edited lines may
    // still follow.
    const bool converged = line >= last && endStates[std::size_t(line)] == state;
    endStates[std::size_t(line)] = state;
    if (converged) break;
  }
  // If no state matched, line is already newCount, and min keeps the range inside the text.
  return {start, std::min(line + 1, newCount)};
}

}  // namespace quarnel
