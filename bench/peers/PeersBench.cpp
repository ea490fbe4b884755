// Quarnel beside its peers, whole processes started as a user starts them,
// the two programs alternated run by run (AB, BA, ...) on one machine:
// - StartUp: Quarnel (build/bin/Quarnel on a copy of the shipped example,
//   as scripts/run starts it) until its project window is mapped and
//   painted, against gtkwave with nothing open until its window is mapped
//   (and painted);
// - OpenDump/<dump>: Quarnel started on a project folder holding the dump,
//   its row clicked in the Files tab as soon as the row is painted, until
//   the waveform's first traces are painted; against gtkwave started on the
//   dump with a save file of the rows Quarnel shows (`sameRows`), which
//   reads the whole file before it maps its window, until that window is
//   mapped (and painted);
// - LoadThroughput/<dump>: the core reader loading the dump in a fresh
//   process against GTKWave's vcd2fst converting it, in MB/s of dump (also
//   per second of processor time).
// The dumps, made once into $QUARNEL_BENCH_CACHE: "generated", the CPU-like
// one of 290 MB (`cpuLikeDump`), "real", the RV32I core's Icarus dump of
// about 290 MB (`realCPUDump`), and, for OpenDump alone, "bits", the real
// one whose top scope shows only its one-bit rows (`bitsRealDump`).
//
// Everything is watched from outside the programs through the X server:
// a window counts as mapped once a viewable window of the process (by
// _NET_WM_PID) with its title is on the screen, as painted once the screen
// shows more than a few colours in its rectangle and no other window of the
// process is left (gtkwave shows a splash while it reads a dump and for a
// moment after it maps its window), and the waveform's traces as painted once
// the window shows their green (a few thousand pixels more than before the
// click). A peak is the process's resident peak (VmHWM): at the painted
// window in StartUp (and at rest, three seconds after it: `_rest_MiB`,
// `ratio_rest`, with what it holds then, resident and its proportional
// share from smaps_rollup: `_rest_rss_MiB`, `_rest_pss_MiB`), in OpenDump
// once the process is idle from a second after the traces or the window
// on (the whole dump read, its rows drawn).
// gtkwave's first run, the one that makes its dconf database in the fresh
// settings, peaks some 55 MiB higher than the others; the median leaves
// it out. Each figure is the median of the runs; a ratio is Quarnel's
// median over the peer's: `ratio` the milestones named above (StartUp:
// Quarnel painted / gtkwave mapped; OpenDump: Quarnel's traces / gtkwave's
// window with the same rows painted and uncovered), `ratio_mapped` and
// `ratio_painted` like for like, `ratio_peak`
// the peaks. The cpu_
// counters are the process's processor time at that moment; the load
// average is given before and after each case and with every run.
//
// It needs an X display with a window manager and a Quarnel that meets no
// other (they share the user's endpoint file): run it through
//   bench/peers/run-private build/bench/peers/peers_bench
// QUARNEL_PEER_RUNS sets the runs per case (default 5); QUARNEL_PEER_PROGRAM
// names another Quarnel than the build's (an installed one, to compare two);
// QUARNEL_PEER_PICTURES names a folder for what the screen showed at each
// moment measured (PPM files).
//
//   peers_bench --load-once FILE   the core reader's side of LoadThroughput
#include "common/BenchCache.hpp"
#include "common/CPULikeDump.hpp"
#include "common/DumpLoads.hpp"
#include "common/LoadAverage.hpp"
#include "common/RealCPUDump.hpp"
#include "common/ScratchFolder.hpp"
#include "simulation/VCDParser.hpp"
#include "peers/DisplayWatch.hpp"
#include "peers/PeerProcess.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace quarnel::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Window = DisplayWatch::Window;

// The build's program, or another build's named by QUARNEL_PEER_PROGRAM, to
// set two builds side by side.
const char* const quarnelProgram = [] {
  const char* other = std::getenv("QUARNEL_PEER_PROGRAM");
  return other && *other ? other : QUARNEL_PROGRAM;
}();

int runs(int fallback) {
  const char* text = std::getenv("QUARNEL_PEER_RUNS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double load1() {
  double load[3] = {};
  ::getloadavg(load, 3);
  return load[0];
}

// The programs' settings and folders are the benchmark's own, kept from run
// to run as a user's are; the Files tab is the navigator's (as a user who
// opens dumps there leaves it).
struct Bench {
  std::unique_ptr<DisplayWatch> display = std::move(*DisplayWatch::open());
  fs::path scratch = scratchFolder("quarnel-peers");
  fs::path example = scratch / "ice40-blinky";
  std::vector<std::string> environment;
  Bench() {
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", example, fs::copy_options::recursive);
    for (const char* name : {"config/quarnel", "data", "cache", "runtime"}) fs::create_directories(scratch / name);
    fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(scratch / "config/quarnel/settings.json") << "{\"navigatorMode\": \"files\"}\n";
    environment = {"XDG_CONFIG_HOME=" + (scratch / "config").string(), "XDG_DATA_HOME=" + (scratch / "data").string(),
                   "XDG_CACHE_HOME=" + (scratch / "cache").string(),
                   "XDG_RUNTIME_DIR=" + (scratch / "runtime").string()};
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;
  ~Bench() { fs::remove_all(scratch); }
};

Bench& bench() {
  static Bench made;
  return made;
}

/// The generated dump, written once into the cache (under another name
/// first, so that a run stopped halfway leaves none).
using MakeDump = std::function<std::expected<fs::path, std::string>()>;

std::expected<fs::path, std::string> generatedDump() {
  const fs::path file = benchCacheFolder() / "cpu-like-290000000.vcd";
  if (fs::exists(file)) return file;
  fs::create_directories(file.parent_path());
  const fs::path part = file.string() + fmt::format(".{}.part", ::getpid());
  std::ofstream(part, std::ios::binary) << cpuLikeDump(290'000'000);
  fs::rename(part, file);
  return file;
}

/// The real dump with its top scope's buses declared in a scope of their
/// own beneath it ("buses"), the changes as they were: both programs then
/// show the top scope's seven one-bit rows (a clock among them) of the same
/// run. GTKWave holds each row it shows with all its changes, Quarnel the
/// whole dump whatever it shows. Made once beside the real dump.
std::expected<fs::path, std::string> bitsRealDump() {
  const auto real = realCPUDump();
  if (!real) return real;
  const fs::path file = real->parent_path() / (real->stem().string() + "-bits.vcd");
  if (fs::exists(file)) return file;
  std::ifstream in(*real, std::ios::binary);
  const fs::path part = file.string() + fmt::format(".{}.part", ::getpid());
  std::ofstream out(part, std::ios::binary);
  std::string buses;
  int depth = 0;
  const auto flush = [&] {
    if (!buses.empty()) out << "$scope module buses $end\n" << buses << "$upscope $end\n";
    buses.clear();
  };
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, kind;
    int width = 0;
    words >> keyword;
    if (keyword == "$var" && depth == 1 && words >> kind >> width && width > 1) {
      buses += line + '\n';
      continue;
    }
    if (depth == 1 && (keyword == "$scope" || keyword == "$upscope")) flush();
    depth += keyword == "$scope" ? 1 : keyword == "$upscope" ? -1 : 0;
    out << line << '\n';
    if (keyword == "$enddefinitions") break;
  }
  out << in.rdbuf();
  out.close();
  if (!out) return std::unexpected("the dump of one-bit rows couldn't be written beside " + real->string());
  fs::rename(part, file);
  return file;
}

/// Keeps what the screen showed at a moment measured, as a PPM file in
/// $QUARNEL_PEER_PICTURES when that is set, to look at.
void keepPicture(const DisplayWatch::Picture& picture, std::string_view name) {
  const char* folder = std::getenv("QUARNEL_PEER_PICTURES");
  if (!folder || !*folder) return;
  static int count = 0;
  std::ofstream out(fs::path(folder) / fmt::format("{:02}-{}.ppm", ++count, name), std::ios::binary);
  out << fmt::format("P6 {} {} 255\n", picture.width, picture.height);
  for (const std::uint32_t rgb : picture.pixels) out << char(rgb >> 16) << char(rgb >> 8) << char(rgb);
}

/// Polls `probe` every `period` until it gives a value, the process ends
/// or `limit` passes.
template <class Probe>
auto poll(PeerProcess& process, std::chrono::seconds limit, std::chrono::milliseconds period, Probe probe)
    -> decltype(probe()) {
  const auto end = PeerProcess::Clock::now() + limit;
  while (PeerProcess::Clock::now() < end && process.running()) {
    if (auto found = probe()) return found;
    std::this_thread::sleep_for(period);
  }
  return {};
}

/// Waits until `process` has done its work, its processor time growing by
/// under a hundredth of a second in a second (a minute at most): a peak
/// taken earlier misses what a loaded machine delays, the rest of a dump
/// read after its first part is shown or the traces drawn after a window
/// is mapped.
void untilIdle(PeerProcess& process) {
  for (int second = 0; second < 60 && process.running(); ++second) {
    const double before = process.cpuSeconds();
    std::this_thread::sleep_for(1s);
    if (process.cpuSeconds() - before < 0.01) return;
  }
}

struct Shown {
  Window window;
  double mappedSeconds = 0, paintedSeconds = 0;
  double mappedCpu = 0, paintedCpu = 0;
};

/// Waits for the process's window whose title starts with `title`, mapped
/// and then painted, with no other window of the process left over it.
std::expected<Shown, std::string> waitForWindow(PeerProcess& process, const std::string& className,
                                                std::string_view title, std::chrono::seconds limit) {
  DisplayWatch& display = *bench().display;
  Shown shown;
  const auto window = poll(process, limit, 5ms, [&]() -> std::optional<Window> {
    for (const auto& w : display.windowsOf(process.pid(), className))
      if (w.title.starts_with(title)) return w;
    return std::nullopt;
  });
  if (!window)
    return std::unexpected(process.running() ? fmt::format("no window \"{}\" within {} s", title, limit.count())
                                             : fmt::format("it ended before its window \"{}\" showed", title));
  shown.window = *window;
  shown.mappedSeconds = process.secondsSinceStart();
  shown.mappedCpu = process.cpuSeconds();
  // gtkwave's splash stays over its window for a while after it is mapped.
  const bool painted = poll(process, 60s, 10ms, [&] {
    const auto windows = display.windowsOf(process.pid(), className);
    if (windows.size() != 1 || windows.front().id != shown.window.id) return false;
    const auto picture = display.picture(shown.window);
    if (!picture || picture->distinctColours() < 24) return false;
    keepPicture(*picture, "painted");
    return true;
  });
  if (!painted) return std::unexpected(fmt::format("its window \"{}\" was never painted", title));
  shown.paintedSeconds = process.secondsSinceStart();
  shown.paintedCpu = process.cpuSeconds();
  return shown;
}

/// The samples of one case by name, and the counters made of them.
struct Samples {
  std::map<std::string, std::vector<double>> values;
  void add(const std::string& name, double value) { values[name].push_back(value); }
  double median(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? 0 : quarnel::bench::median(found->second);
  }
  void report(benchmark::State& state) const {
    for (const auto& [name, list] : values) state.counters[name] = quarnel::bench::median(list);
  }
};

/// A turn's figures by name, or why it failed.
using Figures = std::vector<std::pair<std::string, double>>;
using Turn = std::function<std::expected<Figures, std::string>()>;

/// Runs a case: in each iteration Quarnel's turn and the peer's, which goes
/// first alternating from run to run. The medians of the figures become
/// the counters and Quarnel's first figure the iteration's time; each run
/// is printed with the load. False when a turn failed.
bool alternate(benchmark::State& state, std::string_view name, const Turn& quarnel, const Turn& peer,
               Samples& samples) {
  const double loadBefore = load1();
  int run = 0;
  for (auto _ : state) {
    Figures figures[2];
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn + run) % 2;
      auto made = (which == 0 ? quarnel : peer)();
      if (!made) {
        state.SkipWithError(made.error().c_str());
        return false;
      }
      figures[which] = std::move(*made);
    }
    state.SetIterationTime(figures[0].front().second);
    std::string text = fmt::format("{} run {}:", name, run + 1);
    for (const auto& list : figures)
      for (const auto& [label, value] : list) {
        samples.add(label, value);
        text += fmt::format(" {} {:.3f}", label, value);
      }
    fmt::print(stderr, "{} (load {:.1f})\n", text, load1());
    ++run;
  }
  samples.report(state);
  state.counters["runs"] = run;
  state.counters["load1_before"] = loadBefore;
  state.counters["load1_after"] = load1();
  return true;
}

/// `command` started as `name` until its window (`className`, `title`)
/// shows: its times, processor time and resident peak (with `settle`, that
/// long after the window shows and then once it is idle), named after it; with `rest`, the peak that long after
/// too, once the work a start leaves running has been done.
std::expected<Figures, std::string> untilShown(const std::string& name, const std::vector<std::string>& command,
                                               const char* className, const char* title,
                                               std::chrono::seconds limit,
                                               std::chrono::milliseconds settle = std::chrono::milliseconds(0),
                                               std::chrono::milliseconds rest = std::chrono::milliseconds(0)) {
  Bench& b = bench();
  auto process = PeerProcess::start(command, b.scratch, b.scratch / (name + ".out"), b.environment);
  if (!process) return std::unexpected(name + " could not start");
  const auto shown = waitForWindow(*process, className, title, limit);
  if (shown && settle.count() > 0) {
    std::this_thread::sleep_for(settle);
    untilIdle(*process);
  }
  const double peak = process->peakMebibytes();
  if (shown) std::this_thread::sleep_for(rest);
  const double restPeak = process->peakMebibytes();
  const double restResident = process->residentMebibytes(), restShare = process->proportionalMebibytes();
  process->end();
  if (!shown) return std::unexpected(name + ": " + shown.error());
  std::string prefix = name;
  std::ranges::transform(prefix, prefix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  Figures figures{{prefix + "_mapped_s", shown->mappedSeconds},
                  {prefix + "_painted_s", shown->paintedSeconds},
                  {prefix + "_cpu_s", shown->paintedCpu},
                  {prefix + "_peak_MiB", peak}};
  if (rest.count() > 0) {
    figures.push_back({prefix + "_rest_MiB", restPeak});
    figures.push_back({prefix + "_rest_rss_MiB", restResident});
    figures.push_back({prefix + "_rest_pss_MiB", restShare});
  }
  return figures;
}

/// gtkwave started with `arguments` until its window shows.
std::expected<Figures, std::string> showInGtkwave(const std::vector<std::string>& arguments,
                                                  std::chrono::seconds limit,
                                                  std::chrono::milliseconds settle = std::chrono::milliseconds(0),
                                                  std::chrono::milliseconds rest = std::chrono::milliseconds(0)) {
  std::vector<std::string> command{"gtkwave"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return untilShown("gtkwave", command, "Gtkwave", "GTKWave", limit, settle, rest);
}

// StartUp

void StartUp(benchmark::State& state) {
  Bench& b = bench();
  // At rest: three seconds after the window, when a project's open has read
  // its pins, its tools' versions and the boards plugged in.
  const auto quarnel = [&] {
    return untilShown("Quarnel", {quarnelProgram, b.example.string()}, "Quarnel", "Blinky", 60s, 0ms, 3s);
  };
  const auto gtkwave = [] { return showInGtkwave({}, 60s, 0ms, 3s); };
  Samples samples;
  if (!alternate(state, "StartUp", quarnel, gtkwave, samples)) return;
  state.counters["ratio_rest"] = samples.median("quarnel_rest_MiB") / samples.median("gtkwave_rest_MiB");
  state.counters["ratio_rest_rss"] = samples.median("quarnel_rest_rss_MiB") / samples.median("gtkwave_rest_rss_MiB");
  state.counters["ratio_rest_pss"] = samples.median("quarnel_rest_pss_MiB") / samples.median("gtkwave_rest_pss_MiB");
  state.counters["ratio"] = samples.median("quarnel_painted_s") / samples.median("gtkwave_mapped_s");
  state.counters["ratio_mapped"] = samples.median("quarnel_mapped_s") / samples.median("gtkwave_mapped_s");
  state.counters["ratio_painted"] = samples.median("quarnel_painted_s") / samples.median("gtkwave_painted_s");
  state.counters["ratio_peak"] = samples.median("quarnel_peak_MiB") / samples.median("gtkwave_peak_MiB");
}

// OpenDump

/// A project folder of its own holding the dump (a link to the cached
/// file), emptied of what an earlier run left in it. Its build folder is
/// made up front, as Quarnel makes it, so that the Files tab's rows stay
/// where they are: build, the dump, the project file.
fs::path dumpProject(const fs::path& dump) {
  const fs::path folder = bench().scratch / ("project-" + dump.stem().string());
  const fs::path shown = folder / dump.filename();
  if (fs::exists(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename() != "waves.quarnel" && entry.path() != shown) fs::remove_all(entry.path());
  fs::create_directories(folder / "build");
  std::ofstream(folder / "waves.quarnel")
      << R"({"name": "Dump", "schema": 1, "target": {"family": "ice40", "device": "hx1k", "package": "tq144"}})"
      << '\n';
  if (!fs::exists(shown)) {
    std::error_code error;
    fs::create_hard_link(dump, shown, error);
    if (error) fs::copy_file(dump, shown);
  }
  return folder;
}

struct Opened {
  double windowSeconds = 0;  ///< from the start to the painted window
  double tracesSeconds = 0;  ///< from the start
  double clickedSeconds = 0;  ///< from the click
  double cpuSeconds = 0;
  double beforeMebibytes = 0;  ///< the resident peak before the click
  double peakMebibytes = 0;  ///< a second after the traces, the whole process
};

/// Where on the screen the Files tab shows the dump, once its three rows
/// are painted: the second band of drawn pixels in the white list at the
/// left of the window, below the navigator's tabs.
std::optional<std::pair<int, int>> dumpRow(const Window& window, const DisplayWatch::Picture& picture) {
  constexpr std::uint32_t white = 0xffffff;
  const int left = 4, right = std::min(picture.width / 5, 240);
  const auto at = [&](int x, int y) { return picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)]; };
  // The list's top: its margin turns white for good.
  int top = -1;
  for (int y = 40; y + 30 < picture.height && top < 0; ++y) {
    bool blank = true;
    for (int dy = 0; dy < 30 && blank; ++dy) blank = at(left, y + dy) == white;
    if (blank) top = y;
  }
  if (top < 0) return std::nullopt;
  std::vector<std::pair<int, int>> bands;
  for (int y = top; y < std::min(picture.height, top + 200); ++y) {
    bool drawn = false;
    for (int x = left; x < right && !drawn; ++x) drawn = at(x, y) != white;
    if (!drawn) continue;
    if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
    else bands.emplace_back(y, y);
  }
  if (bands.size() != 3) return std::nullopt;
  return std::pair{window.x + right / 2, window.y + (bands[1].first + bands[1].second) / 2};
}

std::expected<Opened, std::string> openInQuarnel(const fs::path& dump) {
  Bench& b = bench();
  const fs::path folder = dumpProject(dump);
  auto process = PeerProcess::start({quarnelProgram, folder.string()}, folder.parent_path(),
                                    b.scratch / "quarnel.out", b.environment);
  if (!process) return std::unexpected("Quarnel could not start");
  const auto shown = waitForWindow(*process, "Quarnel", "Dump", 60s);
  if (!shown) return std::unexpected(shown.error());
  const auto row = poll(*process, 30s, 10ms, [&]() -> std::optional<std::pair<int, int>> {
    const auto picture = b.display->picture(shown->window);
    return picture ? dumpRow(shown->window, *picture) : std::nullopt;
  });
  if (!row) return std::unexpected("the dump's row never showed in the Files tab");
  const double beforePeak = process->peakMebibytes();
  const auto before = b.display->picture(shown->window);
  const std::size_t baseline = before ? before->greenPixels() : 0;
  const auto clicked = PeerProcess::Clock::now();
  const auto click = PeerProcess::start({"xdotool", "mousemove", std::to_string(row->first),
                                         std::to_string(row->second), "click", "1"},
                                        b.scratch, b.scratch / "xdotool.out");
  if (!click) return std::unexpected("xdotool could not start");
  const bool painted = poll(*process, 300s, 10ms, [&] {
    const auto picture = b.display->picture(shown->window);
    if (!picture || picture->greenPixels() < baseline + 2000) return false;
    keepPicture(*picture, "traces");
    return true;
  });
  if (!painted) return std::unexpected("the waveform's traces were never painted");
  Opened opened;
  opened.windowSeconds = shown->paintedSeconds;
  opened.tracesSeconds = process->secondsSinceStart();
  opened.clickedSeconds = std::chrono::duration<double>(PeerProcess::Clock::now() - clicked).count();
  opened.cpuSeconds = process->cpuSeconds();
  opened.beforeMebibytes = beforePeak;
  // What the window builds once its first frame is up counts too, and the
  // rest of the dump, read after a first part is shown.
  std::this_thread::sleep_for(1s);
  untilIdle(*process);
  opened.peakMebibytes = process->peakMebibytes();
  return opened;
}

/// A GTKWave save file that shows the rows Quarnel shows at the dump's open
/// (its default rows: the first scope's signals, in the dump's order, as
/// the bench's project has no sources to order them), read from the dump's
/// header, so that both hold and draw the same traces.
std::expected<fs::path, std::string> sameRows(const fs::path& dump) {
  std::ifstream in(dump, std::ios::binary);
  std::string header;
  for (std::string line; std::getline(in, line);) {
    header += line + '\n';
    if (line.find("$enddefinitions") != std::string::npos) break;
  }
  const auto read = VCDParser::parse(header, std::int64_t(header.size()) + 1);
  if (!read) return std::unexpected("the dump's header can't be read: " + read.error().message());
  const fs::path file = bench().scratch / (dump.stem().string() + ".gtkw");
  std::ofstream out(file);
  out << "[dumpfile] \"" << dump.string() << "\"\n";
  for (const auto& variable : read->defaultSignals())
    // Hexadecimal for a vector, as Quarnel shows one; a bit as a level.
    out << (variable.width > 1 ? "@22\n" : "@28\n") << variable.path() << variable.range.value_or("") << '\n';
  return file;
}

void OpenDump(benchmark::State& state, const MakeDump& made) {
  const auto madeDump = made();
  if (!madeDump) return state.SkipWithError(madeDump.error().c_str());
  const fs::path dump = *madeDump;
  const auto rows = sameRows(dump);
  if (!rows) return state.SkipWithError(rows.error().c_str());
  const auto quarnel = [&]() -> std::expected<Figures, std::string> {
    const auto opened = openInQuarnel(dump);
    if (!opened) return std::unexpected("Quarnel: " + opened.error());
    return Figures{{"quarnel_traces_s", opened->tracesSeconds},
                   {"quarnel_click_to_traces_s", opened->clickedSeconds},
                   {"quarnel_window_s", opened->windowSeconds},
                   {"quarnel_cpu_s", opened->cpuSeconds},
                   {"quarnel_before_open_MiB", opened->beforeMebibytes},
                   {"quarnel_peak_MiB", opened->peakMebibytes}};
  };
  Samples samples;
  // Each peak is taken once the process is idle, from a second after the
  // window shows on, as Quarnel's is after its traces.
  const auto gtkwave = [&] { return showInGtkwave({dump.string(), rows->string()}, 300s, 1s); };
  if (!alternate(state, "OpenDump", quarnel, gtkwave, samples)) return;
  state.counters["ratio"] = samples.median("quarnel_traces_s") / samples.median("gtkwave_painted_s");
  state.counters["ratio_mapped"] = samples.median("quarnel_traces_s") / samples.median("gtkwave_mapped_s");
  state.counters["ratio_peak"] = samples.median("quarnel_peak_MiB") / samples.median("gtkwave_peak_MiB");
  state.counters["dump_MB"] = double(fs::file_size(dump)) / 1e6;
}

// LoadThroughput

void LoadThroughput(benchmark::State& state, const MakeDump& made) {
  Bench& b = bench();
  const auto madeDump = made();
  if (!madeDump) return state.SkipWithError(madeDump.error().c_str());
  const fs::path dump = *madeDump;
  const double megabytes = double(fs::file_size(dump)) / 1e6;
  const auto quarnel = [&]() -> std::expected<Figures, std::string> {
    const auto load = loadFresh(dump, b.scratch);
    if (!load) return std::unexpected("the core reader failed to load the dump");
    return Figures{{"quarnel_load_s", load->run.seconds},
                   {"quarnel_MB/s", megabytes / load->run.seconds},
                   {"quarnel_cpuMB/s", megabytes / load->run.cpuSeconds}};
  };
  const auto vcd2fst = [&]() -> std::expected<Figures, std::string> {
    const auto run = convertWithVcd2fst(dump, b.scratch);
    if (!run) return std::unexpected("vcd2fst failed");
    return Figures{{"vcd2fst_s", run->seconds},
                   {"vcd2fst_MB/s", megabytes / run->seconds},
                   {"vcd2fst_cpuMB/s", megabytes / run->cpuSeconds}};
  };
  Samples samples;
  const bool ran = alternate(state, "LoadThroughput", quarnel, vcd2fst, samples);
  fs::remove(b.scratch / "out.fst");
  if (!ran) return;
  state.counters["ratio"] = samples.median("quarnel_MB/s") / samples.median("vcd2fst_MB/s");
  state.counters["ratio_cpu"] = samples.median("quarnel_cpuMB/s") / samples.median("vcd2fst_cpuMB/s");
  state.counters["dump_MB"] = megabytes;
}

/// Why the benchmarks can't run here; none when they can.
std::optional<std::string> missing() {
  if (auto display = DisplayWatch::open(); !display)
    return display.error() + " peers_bench needs an X display with a window manager: run it through "
                             "bench/peers/run-private.";
  for (const char* program : {"gtkwave", "vcd2fst", "xdotool"})
    if (!onPath(program)) return fmt::format("{} is not installed (Debian's gtkwave package has gtkwave and vcd2fst; "
                                             "xdotool its own).", program);
  if (::access(quarnelProgram, X_OK) != 0) return fmt::format("Quarnel is not built at {}.", quarnelProgram);
  return sharedEndpoint();
}

void registerAll() {
  benchmark::RegisterBenchmark("loadAverage", loadAverage)->Iterations(1);
  benchmark::RegisterBenchmark("StartUp", StartUp)->Unit(benchmark::kMillisecond)->Iterations(runs(5))->UseManualTime();
  const std::vector<std::pair<std::string, MakeDump>> dumps{{"generated", generatedDump},
                                                          {"real", [] { return realCPUDump(); }}};
  for (const auto& [name, made] : dumps) {
    benchmark::RegisterBenchmark(("OpenDump/" + name).c_str(), OpenDump, made)
        ->Unit(benchmark::kMillisecond)->Iterations(runs(5))->UseManualTime();
    benchmark::RegisterBenchmark(("LoadThroughput/" + name).c_str(), LoadThroughput, made)
        ->Unit(benchmark::kMillisecond)->Iterations(runs(5))->UseManualTime();
  }
  // What the rows GTKWave shows cost it: the same dump, one-bit rows shown.
  benchmark::RegisterBenchmark("OpenDump/bits", OpenDump, MakeDump(bitsRealDump))
      ->Unit(benchmark::kMillisecond)->Iterations(runs(5))->UseManualTime();
  benchmark::RegisterBenchmark("loadAverageAfter", loadAverage)->Iterations(1);
}

}  // namespace
}  // namespace quarnel::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) return quarnel::bench::loadOnce(argv[2]);
  if (const auto why = quarnel::bench::missing()) {
    fmt::print(stderr, "peers_bench: {}\n", *why);
    return 1;
  }
  quarnel::bench::registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
