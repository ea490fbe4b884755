#pragma once
// Characters as people count them: grapheme clusters of UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Byte offsets of the cluster boundaries, from 0 to the text's size; one
/// byte a character when the text library cannot split the text.
std::vector<std::size_t> graphemeBounds(std::string_view text);
/// The number of grapheme clusters.
std::size_t graphemeCount(std::string_view text);
/// The first `count` grapheme clusters.
std::string_view graphemePrefix(std::string_view text, std::size_t count);
/// A text of more than `length` clusters becomes its first `length` - 1 and
/// "…", so exactly `length` long; a shorter text stays whole.
std::string graphemeCut(std::string_view text, std::size_t length);

}  // namespace quarnel
