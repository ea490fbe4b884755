// The HDMI Input panel's picture: the adapter and size, opening and
// closing its capture, the once-a-second signal watch, frames saved as PNG
// pictures, and an agent's frame.

#include "workspace/HDMICaptureModel.hpp"

#include "boards/BoardLibrary.hpp"

#include "avcapture/FramePNG.hpp"
#include "support/TextCompare.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view couldNotOpenText = "The HDMI capture adapter couldn't be opened.";
constexpr std::string_view noAdapterAgentText =
    "No HDMI capture adapter is connected to this computer: ask the user to connect one (and the board's HDMI "
    "output to it).";

std::string adapterNameOr(const std::optional<VideoInputDevice>& adapter) {
  return adapter ? adapter->name : "The adapter";
}

}  // namespace

HDMICaptureModel::HDMICaptureModel(WorkspaceContext& context, WindowParts window)
    : context_(context), window_(std::move(window)) {
  readHDMISettings();
}

// Without a settings store the activities keep their own defaults. With one, a volume or mute
// never stored reads as 0.8 and unmuted.
void HDMICaptureModel::readHDMISettings() {
  if (!context_.services().settings) return;
  const auto& settings = *context_.services().settings;
  hdmiInput.deviceID.set(settings.get<std::string>("hdmiInputDevice"));
  hdmiAudio.choice.set(HDMIAudioActivity::choiceFromText(settings.get<std::string>("hdmiInputAudio")));
  hdmiAudio.volume.set(settings.get<double>("hdmiInputVolume", 0.8));
  hdmiAudio.muted.set(settings.get<bool>("hdmiInputMuted", false));
}

void HDMICaptureModel::close() {
  cancelHDMIComparison();
  leaveHDMIInput();
}

// Local time with a resolution of one second: eight digits, a hyphen and six digits, so 15
// characters and the terminator fit in `text`.
std::string HDMICaptureModel::hdmiFileStamp(std::chrono::system_clock::time_point date) {
  const std::time_t time = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// The service is an optional callback; when it isn't set the list is empty, which startHDMIInput
// then reports as no adapter connected.
std::vector<VideoInputDevice> HDMICaptureModel::captureAdapters() const {
  return context_.services().captureAdapters ? context_.services().captureAdapters() : std::vector<VideoInputDevice>{};
}

std::vector<CaptureSize> HDMICaptureModel::captureSizes(const std::string& adapterID) const {
  return context_.services().captureSizes ? context_.services().captureSizes(adapterID) : std::vector<CaptureSize>{};
}

std::vector<AudioInputDevice> HDMICaptureModel::captureAudioInputs() const {
  return context_.services().captureAudioInputs ? context_.services().captureAudioInputs() : std::vector<AudioInputDevice>{};
}

std::optional<VideoInputDevice> HDMICaptureModel::currentCaptureAdapter() const {
  const auto adapters = captureAdapters();
  if (adapters.empty()) return std::nullopt;
  // `deviceID` is optional, and an empty one equals no id, so without a choice the loop falls
  // through to the first adapter. A chosen adapter that is unplugged also falls through, but its
  // stored id stays untouched, so it is picked again once it is back.
  for (const auto& adapter : adapters)
    if (adapter.id == hdmiInput.deviceID.get()) return adapter;
  return adapters.front();
}

std::optional<CaptureSize> HDMICaptureModel::designActiveSize() const {
  if (!context_.project.get()) return std::nullopt;
  const auto declarations = context_.moduleIndex.get()->declarationsByModule();
  const auto found = declarations.find(context_.project.get()->project.top);
  // Of several declarations with the top module's name, the first one counts. Both parameters have
  // to be present; one alone gives no size.
  if (found == declarations.end() || found->second.empty()) return std::nullopt;
  const auto& parameters = found->second.front().module.parameters;
  const auto width = parameters.find("H_ACTIVE");
  const auto height = parameters.find("V_ACTIVE");
  if (width == parameters.end() || height == parameters.end()) return std::nullopt;
  return CaptureSize{width->second, height->second};
}

std::optional<CaptureSize> HDMICaptureModel::hdmiCaptureSize(const VideoInputDevice& adapter) const {
  const auto offered = captureSizes(adapter.id);
  // An empty optional counts as not offered, so each candidate below can be passed without a check
  // of its own. Example: with 1920 × 1080 chosen, a 640 × 480 design and an adapter offering 640 ×
  // 480 and 1280 × 720, the first test fails and the design's size is returned.
  const auto listed = [&](const std::optional<CaptureSize>& size) {
    return size && std::ranges::find(offered, *size) != offered.end();
  };
  if (listed(hdmiInput.size.get())) return hdmiInput.size.get();
  if (const auto design = designActiveSize(); listed(design)) return design;
  if (const CaptureSize hd{1280, 720}; listed(hd)) return hd;
  return std::nullopt;
}

// No id removes the stored key, so the next window starts without a choice. This doesn't touch a
// running capture: prepareHDMIInputForAgent, for one, restarts it afterwards.
void HDMICaptureModel::chooseCaptureAdapter(std::optional<std::string> id) {
  hdmiInput.deviceID.set(id);
  if (!context_.services().settings) return;
  if (id) context_.services().settings->set("hdmiInputDevice", *id);
  else context_.services().settings->remove("hdmiInputDevice");
}

void HDMICaptureModel::hdmiAfter(Duration delay, std::function<void(HDMICaptureModel&)> then) {
  context_.mainExecutor().postAfter(delay, [weak = context_.weakly(this), then = std::move(then)] {
    if (const auto self = weak.lock()) then(*self);
  });
}

// `done` only says that the attempt is over, and it is also called when opening failed. Callers
// read the result from `hdmiInput.state` and `hdmiInput.session`.
void HDMICaptureModel::startHDMIInput(std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  if (hdmiInput.isOpenOrOpening()) return finish();
  const auto adapter = currentCaptureAdapter();
  if (!adapter) {
    hdmiInput.state.set(HDMIInputActivity::Failed{std::string(noAdapterText)});
    return finish();
  }
  hdmiInput.stop();
  hdmiInput.state.set(HDMIInputActivity::Starting{});
  std::shared_ptr<CaptureSource> source =
      context_.services().makeCaptureSource ? context_.services().makeCaptureSource(*adapter, hdmiCaptureSize(*adapter)) : nullptr;
  if (!source) {
    hdmiInput.state.set(HDMIInputActivity::Failed{std::string(couldNotOpenText)});
    return finish();
  }
  // The callback holds the source strongly, because `hdmiInput.session` receives it only after a
  // successful start. The adapter is copied so that its name is still at hand for the failure
  // message.
  source->start([weak = context_.weakly(this), source, adapter = *adapter, finish](std::expected<void, CaptureSource::Failure> started) {
    const auto self = weak.lock();
    // The source hasn't been handed to the session yet, so no one else would stop it: each early
    // return in this callback stops it first.
    if (!self || self->context_.isClosed()) {
      source->stop();
      return finish();
    }
    auto& input = self->hdmiInput;
    if (!started) {
      source->stop();
      input.state.set(HDMIInputActivity::Failed{HDMIInputFailure::captureMessage(started.error(), adapter.name)});
      input.lastError.set(started.error());
      return finish();
    }
    if (!input.isOpening()) {  // closed or reopened meanwhile
      source->stop();
      return finish();
    }
    input.state.set(HDMIInputActivity::Running{});
    input.session.set(source);
    // The same handle is kept in `watching` and passed to the watch, so cancelling it there ends
    // the loop.
    const TaskHandle watch = TaskHandle::start();
    input.watching = watch;
    self->watchHDMISignal(source, watch);
    // `finish` is handed on instead of called here, so the attempt counts as over only when the
    // sound's start has been dealt with too.
    self->startHDMIAudio(adapter, finish);
  });
}

// A loop that posts itself again: ask for a frame, note its size and whether it is uniform, wait a
// second, repeat. The wait begins when the answer arrives, so one watch never has two requests
// under way.
void HDMICaptureModel::watchHDMISignal(const std::shared_ptr<CaptureSource>& source, const TaskHandle& task) {
  if (task.isCancelled()) return;
  // The source keeps its pending requests: they hold it weakly, or it
  // would keep itself alive through them after its session ended.
  source->frame(5, 3s, [weak = context_.weakly(this), weakSource = std::weak_ptr(source), task](
                           std::expected<CapturedFrame, CaptureSource::Failure> frame) {
    const auto self = weak.lock();
    // Cancellation can come while the frame is pending; without this second check a late frame
    // would overwrite the values of a capture already closed.
    if (!self || task.isCancelled()) return;
    // A failed frame leaves the last values standing, and the watch carries on with the next
    // round.
    if (frame) {
      self->hdmiInput.signalIsUniform.set(CapturedFrame::colourSummary(*frame).uniform);
      self->hdmiInput.frameSize.set(CaptureSize{frame->width, frame->height});
    }
    self->hdmiAfter(1s, [weakSource, task](HDMICaptureModel& model) {
      if (const auto source = weakSource.lock()) model.watchHDMISignal(source, task);
    });
  });
}

// startHDMIInput returns early while a capture is open or opening, so the stop has to come before
// it.
void HDMICaptureModel::restartHDMICapture(std::function<void()> done) {
  if (hdmiAudio.recording.get()) stopHDMIAudioRecording();
  hdmiAudio.stop();
  hdmiInput.stop();
  startHDMIInput(std::move(done));
}

void HDMICaptureModel::leaveHDMIInput() {
  if (hdmiAudio.recording.get()) stopHDMIAudioRecording();
  stopHDMIAudio();
  hdmiInput.stop();
}

// `capture` takes the model as a parameter because it runs either at once on an open session or
// later, from the callback of startHDMIInput. Either way `done` gets the file and the frame, or a
// failure with one text for the user and one for the agent.
void HDMICaptureModel::takeHDMIFrame(bool open, HDMIFrameDone done) {
  const auto capture = [weak = context_.weakly(this), open, done](HDMICaptureModel& model) {
    // No session at this point means the opening just attempted gave none; the reason is taken
    // from the state and `lastError`.
    const auto session = model.hdmiInput.session.get();
    if (!session) {
      const std::string name = adapterNameOr(model.currentCaptureAdapter());
      if (const auto* failed = std::get_if<HDMIInputActivity::Failed>(&model.hdmiInput.state.get())) {
        const auto& error = model.hdmiInput.lastError.get();
        return done(std::unexpected(HDMIInputFailure{
            failed->message,
            error ? HDMIInputFailure::captureAgentMessage(*error, name) : std::string(noAdapterAgentText)}));
      }
      return done(std::unexpected(HDMIInputFailure::same(std::string(couldNotOpenText))));
    }
    // The name is copied out of the session's device, as both failure texts need it after this
    // call has returned.
    session->frame(5, 5s, [weak, open, done, name = session->device().name](std::expected<CapturedFrame, CaptureSource::Failure> frame) {
      const auto self = weak.lock();
      if (!frame)
        return done(std::unexpected(HDMIInputFailure{HDMIInputFailure::captureMessage(frame.error(), name),
                                                     HDMIInputFailure::captureAgentMessage(frame.error(), name)}));
      if (!self) return done(std::unexpected(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText))));
      // The stamp comes from the frame's own date, not from the moment of saving.
      const Path file = self->context_.rootURL / "build/.reports/hdmi" / ("frame-" + hdmiFileStamp(frame->date) + ".png");
      // A frame that can't be written ends here, so `lastFrame` names only files that were saved.
      if (const auto written = FramePNG::write(*frame, self->context_.rootURL, file); !written)
        return done(std::unexpected(
            HDMIInputFailure{written.error().message(), "The frame couldn't be saved: " + written.error().message()}));
      self->hdmiInput.lastFrame.set(file);
      self->hdmiInput.signalIsUniform.set(CapturedFrame::colourSummary(*frame).uniform);
      self->hdmiInput.frameSize.set(CaptureSize{frame->width, frame->height});
      if (open) {
        self->context_.showsHDMIInput.set(false);
        self->context_.showsSerialMonitor.set(false);
        // A file the index knows is selected under its indexed path, otherwise under the path just
        // written.
        self->context_.select(self->window_.indexedSource(file).value_or(file));
      }
      // The frame is moved out last, since the colour summary and the size above still read it.
      done(std::pair{file, std::move(*frame)});
    });
  };
  if (hdmiInput.session.get()) return capture(*this);
  startHDMIInput([weak = context_.weakly(this), capture, done] {
    if (const auto self = weak.lock()) return capture(*self);
    done(std::unexpected(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText))));
  });
}

// An empty answer means ready, not open: a closed adapter is only opened by the later
// takeHDMIFrame. Without a device name the current adapter stays.
void HDMICaptureModel::prepareHDMIInputForAgent(std::optional<std::string> device, HDMIFailureDone done) {
  const auto adapters = captureAdapters();
  if (adapters.empty()) return done(HDMIInputFailure{std::string(noAdapterText), std::string(noAdapterAgentText)});
  if (!device) return done(std::nullopt);
  // Case is ignored for ASCII letters, so "usb video" finds "USB Video". When nothing matches, the
  // answer lists the connected names for the agent to choose from.
  const auto found = std::ranges::find_if(adapters, [&](const auto& adapter) { return equalIgnoringASCIICase(adapter.name, *device); });
  if (found == adapters.end()) {
    std::string names;
    for (const auto& adapter : adapters) names += (names.empty() ? "" : ", ") + adapter.name;
    return done(HDMIInputFailure{std::string(noAdapterText),
                                 "No capture adapter named \"" + *device + "\". Connected: " + names + "."});
  }
  const auto current = currentCaptureAdapter();
  // Asking for the adapter already in use neither stores it nor interrupts a running capture.
  if (current && current->id == found->id) return done(std::nullopt);
  // The agent's pick is stored like a user's, so it stays in force after this request.
  chooseCaptureAdapter(found->id);
  if (!hdmiInput.isOpenOrOpening()) return done(std::nullopt);
  // A restart that fails is still answered as ready; the missing session then turns into a failure
  // in takeHDMIFrame.
  restartHDMICapture([done] { done(std::nullopt); });
}

// The capture closes only if the panel was hidden before the agent's frame and is hidden now, so a
// panel opened in the meantime keeps its picture.
void HDMICaptureModel::releaseHDMIAfterAgent(bool panelWasShown) {
  if (panelWasShown || context_.showsHDMIInput.get()) return;
  if (hdmiAudio.recording.get()) stopHDMIAudioRecording();
  hdmiAudio.stop();
  hdmiInput.stop();
}

void HDMICaptureModel::frameForAgent(std::optional<std::string> device, Duration wait, HDMIFrameDone done) {
  prepareHDMIInputForAgent(std::move(device), [weak = context_.weakly(this), wait, done](std::optional<HDMIInputFailure> failure) {
    const auto self = weak.lock();
    if (failure || !self) return done(std::unexpected(failure.value_or(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)))));
    // A negative wait becomes zero. The wait passes before the frame is requested, so a closed
    // adapter is opened after it, not before.
    self->hdmiAfter(std::max(wait, Duration{0}), [done](HDMICaptureModel& model) {
      // Read before the frame is taken, because the panel can be shown or hidden while the request
      // is pending.
      const bool shown = model.context_.showsHDMIInput.get();
      model.takeHDMIFrame(false, [weak = model.context_.weakly(&model), shown, done](HDMIFrame frame) {
        // The capture is released before the answer goes out; the frame is held by value, so it
        // outlives the source. The answer is given even when the model is gone.
        if (const auto self = weak.lock()) self->releaseHDMIAfterAgent(shown);
        done(std::move(frame));
      });
    });
  });
}

// An empty result covers both an unknown board and one with an output, so it doesn't prove that an
// output exists.
std::optional<std::string> HDMICaptureModel::boardWithoutHDMIOutput() const {
  const auto& open = context_.project.get();
  if (!open || !open->project.boardId || !context_.services().boards) return std::nullopt;
  const auto boards = context_.services().boards();
  const auto* entry = boards ? boards->entry(*open->project.boardId) : nullptr;
  if (!entry) return std::nullopt;
  // Looks for the words anywhere in the lowercased text: "HDMI_D0_P" becomes "hdmi_d0_p" and
  // matches "hdmi". The lambda takes an unsigned char because std::tolower is undefined for
  // negative values.
  const auto video = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::ranges::any_of(std::array<std::string_view, 4>{"hdmi", "tmds", "gpdi", "dvi"},
                               [&](std::string_view word) { return text.find(word) != std::string::npos; });
  };
  const bool hasOutput = std::ranges::any_of(entry->board.signals, [&](const BoardSignal& signal) {
    return video(signal.name) || video(signal.group.value_or("")) || video(signal.label.value_or(""));
  });
  if (hasOutput) return std::nullopt;
  return entry->board.name;
}

}  // namespace quarnel
