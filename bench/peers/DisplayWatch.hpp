#pragma once
// Looks at the X display from outside the programs it measures: which
// windows a process has mapped (by the _NET_WM_PID both Qt and GTK set)
// and what the screen shows where they are. There is no compositor under
// Xvfb, so the root window's pixels are what the windows painted.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quarnel::bench {

class DisplayWatch {
 public:
  struct Window {
    std::uint32_t id = 0;
    int x = 0, y = 0;  ///< on the screen
    int width = 0, height = 0;
    std::string title;
    friend bool operator==(const Window&, const Window&) = default;
  };

  /// Pixels as 0xRRGGBB, row by row.
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    friend bool operator==(const Picture&, const Picture&) = default;

    /// The colours among every `step`-th pixel of every `step`-th row.
    std::size_t distinctColours(int step = 3) const;
    /// The pixels of the waveforms' green (strokes and their fills, in
    /// either appearance): clearly greener than red and blue.
    std::size_t greenPixels() const;
  };

  /// A connection to $DISPLAY; why not when there is none.
  static std::expected<std::unique_ptr<DisplayWatch>, std::string> open();
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  /// The viewable windows of process `pid` at least `minimumWidth` ×
  /// `minimumHeight`, largest first; also the windows without a process
  /// of the program's window class `className` (as gtkwave's splash is).
  std::vector<Window> windowsOf(pid_t pid, const std::string& className, int minimumWidth = 200,
                                int minimumHeight = 150);
  /// What the screen shows in `window`'s rectangle (clipped to the screen).
  std::optional<Picture> picture(const Window& window);

 private:
  DisplayWatch(xcb_connection_t* connection, int screen);
  std::uint32_t atom(const char* name);
  void collect(std::uint32_t parent, pid_t pid, const std::string& className, int depth, std::vector<Window>& found);

  xcb_connection_t* connection_;
  std::uint32_t root_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::uint32_t pidAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0;
};

}  // namespace quarnel::bench
