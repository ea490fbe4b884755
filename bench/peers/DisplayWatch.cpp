/*
 * Finds a program's windows by walking the X window tree down from the root, then reads their
 * pixels back from the root window. open() makes the connection, and the constructor looks up the
 * root, the screen's size and the atoms that the later calls rely on. windowsOf() lets collect()
 * gather the matching windows, then filters and sorts them; picture() takes one of the results and
 * copies its part of the screen. A window can vanish between two requests, so a missing reply
 * skips that window or gives no picture.
 */
#include "peers/DisplayWatch.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace quarnel::bench {

namespace {

// Holds a reply that xcb allocated with malloc and leaves to the caller to free. It is null when
// the request failed, which free() accepts; copying is off because two owners would free it twice.
template <class Reply>
struct Owned {
  Reply* reply;
  explicit Owned(Reply* r) : reply(r) {}
  ~Owned() { std::free(reply); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

// Sampling keeps the set small: 800 × 600 at step 3 looks at 267 × 200 = 53,400 pixels. The step
// must be above zero, or the loops never advance.
std::size_t DisplayWatch::Picture::distinctColours(int step) const {
  std::unordered_set<std::uint32_t> seen;
  for (int y = 0; y < height; y += step)
    for (int x = 0; x < width; x += step) seen.insert(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
  return seen.size();
}

std::size_t DisplayWatch::Picture::greenPixels() const {
  return std::size_t(std::ranges::count_if(pixels, [](std::uint32_t rgb) {
    // Signed, so that a difference can go below zero. 0x20c040 is 32, 192, 64 and counts; 0xc0e040
    // is 192, 224, 64 and doesn't, being only 32 greener than red.
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    return g - r >= 40 && g - b >= 25;
  }));
}

std::expected<std::unique_ptr<DisplayWatch>, std::string> DisplayWatch::open() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::unexpected("No X display is set (DISPLAY is empty).");
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for, and
  // the object still needs xcb_disconnect to be freed.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return std::unexpected(std::string("The X display ") + display + " can't be reached.");
  }
  // The constructor is private, which rules out make_unique. From here on the DisplayWatch owns
  // the connection and closes it.
  return std::unique_ptr<DisplayWatch>(new DisplayWatch(connection, screen));
}

DisplayWatch::DisplayWatch(xcb_connection_t* connection, int screen) : connection_(connection) {
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Steps to the screen the display string names; a display may have several, each with its own
  // root.
  for (int i = 0; i < screen; ++i) xcb_screen_next(&screens);
  root_ = screens.data->root;
  screenWidth_ = screens.data->width_in_pixels;
  screenHeight_ = screens.data->height_in_pixels;
  pidAtom_ = atom("_NET_WM_PID");
  nameAtom_ = atom("_NET_WM_NAME");
  utf8Atom_ = atom("UTF8_STRING");
}

DisplayWatch::~DisplayWatch() { xcb_disconnect(connection_); }

// Waits for the server's answer, so the constructor asks once and keeps the results. The 0 has the
// server create an atom that doesn't exist yet.
std::uint32_t DisplayWatch::atom(const char* name) {
  const Owned reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// Appends the program's windows below parent to found. A match isn't searched further, so its
// inner windows aren't listed; the rest are descended into. The root's children are depth 0 and
// the recursion stops after depth 4, five levels in all.
void DisplayWatch::collect(std::uint32_t parent, pid_t pid, const std::string& className, int depth,
                           std::vector<Window>& found) {
  const Owned tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
  if (!tree) return;
  // Points into the reply, so tree has to live as long as children is used.
  const xcb_window_t* children = xcb_query_tree_children(tree.reply);
  const int count = xcb_query_tree_children_length(tree.reply);
  // Every request first, then the replies: one round trip a level.
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  std::vector<xcb_get_property_cookie_t> pids, classes;
  for (int i = 0; i < count; ++i) {
    attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
    pids.push_back(xcb_get_property(connection_, 0, children[i], pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
    // Property lengths are counted in 4-byte units: 64 reads up to 256 bytes.
    classes.push_back(xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
  }
  std::vector<xcb_window_t> deeper;
  for (int i = 0; i < count; ++i) {
    // All three replies are fetched before any continue, since a reply that nobody collects stays
    // queued in the connection.
    const Owned state(xcb_get_window_attributes_reply(connection_, attributes[std::size_t(i)], nullptr));
    const Owned owner(xcb_get_property_reply(connection_, pids[std::size_t(i)], nullptr));
    const Owned named(xcb_get_property_reply(connection_, classes[std::size_t(i)], nullptr));
    // Nothing below an unmapped window can be viewable either, so its whole subtree is left out.
    if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    // A window without the property still yields a reply, with a length of 0; a process id is
    // exactly 4 bytes.
    const bool owned = owner && xcb_get_property_value_length(owner.reply) == 4;
    // WM_CLASS is the instance's name, a zero, then the class's.
    std::string classText;
    if (named) classText.assign(static_cast<const char*>(xcb_get_property_value(named.reply)),
                                std::size_t(xcb_get_property_value_length(named.reply)));
    const auto zero = classText.find('\0');
    // For "demo\0Demo\0" the first zero is at 4 and the next at 9, so 9 - 4 - 1 = 4 characters
    // from 5 on give "Demo". Without a second zero the length is huge and substr stops at the end.
    const std::string windowClass = zero == std::string::npos ? "" : classText.substr(zero + 1, classText.find('\0', zero + 1) - zero - 1);
    // The class counts only for a window that names no process. One that names another process is
    // never taken, even when its class matches.
    const bool ours = owned ? *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.reply)) == std::uint32_t(pid)
                            : !className.empty() && windowClass == className;
    if (!ours) {
      deeper.push_back(children[i]);
      continue;
    }
    const Owned geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
    // The geometry's own position is relative to the parent, often a window manager's frame, so
    // the window's corner is translated to the root's coordinates.
    const Owned place(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, children[i], root_, 0, 0), nullptr));
    if (!geometry || !place) continue;
    Window window{children[i], place->dst_x, place->dst_y, geometry->width, geometry->height, {}};
    const Owned name(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, children[i], nameAtom_, utf8Atom_, 0, 256), nullptr));
    const Owned plainName(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
        nullptr));
    // The UTF-8 name comes first; the older WM_NAME is used only when that gave nothing.
    for (const auto* title : {&name, &plainName})
      if (*title && window.title.empty())
        window.title.assign(static_cast<const char*>(xcb_get_property_value(title->reply)),
                            std::size_t(xcb_get_property_value_length(title->reply)));
    found.push_back(std::move(window));
  }
  // Window managers put each client into frames of their own.
  if (depth < 4)
    for (const xcb_window_t child : deeper) collect(child, pid, className, depth + 1, found);
}

std::vector<DisplayWatch::Window> DisplayWatch::windowsOf(pid_t pid, const std::string& className, int minimumWidth,
                                                          int minimumHeight) {
  std::vector<Window> found;
  collect(root_, pid, className, 0, found);
  std::erase_if(found, [&](const Window& w) { return w.width < minimumWidth || w.height < minimumHeight; });
  // Sorted by area, so a caller that wants the main window can take the first.
  std::ranges::sort(found, std::greater{}, [](const Window& w) { return w.width * w.height; });
  return found;
}

std::optional<DisplayWatch::Picture> DisplayWatch::picture(const Window& window) {
  // X refuses an image request that reaches beyond the root, hence the clipping: a window at x =
  // -10, 200 wide, is read from 0 to 190.
  const int x0 = std::clamp(window.x, 0, screenWidth_), y0 = std::clamp(window.y, 0, screenHeight_);
  const int x1 = std::clamp(window.x + window.width, 0, screenWidth_);
  const int y1 = std::clamp(window.y + window.height, 0, screenHeight_);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // Read from the root, not the window, so anything lying over the window is in the picture too.
  const Owned image(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(x0), std::int16_t(y0),
                    std::uint16_t(x1 - x0), std::uint16_t(y1 - y0), ~0u),
      nullptr));
  if (!image) return std::nullopt;
  Picture picture{x1 - x0, y1 - y0, {}};
  const std::size_t count = std::size_t(picture.width) * std::size_t(picture.height);
  // 24-bit colour is stored in 32-bit pixels, blue first.
  if (std::size_t(xcb_get_image_data_length(image.reply)) < count * 4) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(image.reply);
  picture.pixels.resize(count);
  // The bytes 40 c0 20 00 become 0x20c040; the fourth byte is dropped.
  for (std::size_t i = 0; i < count; ++i)
    picture.pixels[i] = std::uint32_t(data[4 * i + 2]) << 16 | std::uint32_t(data[4 * i + 1]) << 8 | data[4 * i];
  return picture;
}

}  // namespace quarnel::bench
