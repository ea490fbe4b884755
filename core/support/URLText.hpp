#pragma once
// URLs held as their text, as records and settings store them: the checks
// and the few parts the system reads of one.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// Whether a text reads as a URL: no blanks or other characters outside
/// those a URL may hold, every "%" followed by two hexadecimal digits.
bool isURLText(std::string_view text);

/// The scheme of a URL text, or "" when it has none.
std::string_view urlScheme(std::string_view text);

/// The host of a URL with an authority ("scheme://host..."), without
/// user information and port; "" for none (a file URL has none).
std::string_view urlHost(std::string_view text);

/// The host of a URL, or the whole text when it has none: how a source is
/// named in short.
std::string urlHostOrText(std::string_view text);

/// The extension of the URL's path, lower-cased; "" for none.
std::string urlPathExtension(std::string_view text);

/// The URL with "." and `extension` added to its path, before any query
/// or fragment: "https://a.b/index.json" gives "https://a.b/index.json.sig".
std::string urlAppendingExtension(std::string_view text, std::string_view extension);

/// The local path of a "file:" URL (percent escapes decoded); none for
/// any other URL or one that names a remote host.
std::optional<std::string> fileURLPath(std::string_view text);

/// A path with every byte outside the unreserved characters and "/"
/// percent-escaped, as a URL's path holds it.
std::string percentEncodedPath(std::string_view path);

/// "file://" and the absolute path, escaped.
std::string fileURLText(std::string_view absolutePath);

}  // namespace quarnel
