// The board's picture against the design's: the frames the design sends
// by simulation, two frames from the adapter, the tile comparison with its
// marked picture, and the adapter's colour calibration kept per adapter.
// The simulation and the arithmetic run off the main thread.

#include "workspace/HDMICaptureModel.hpp"

#include "avcapture/FramePNG.hpp"
#include "support/JsonText.hpp"
#include "support/QuotedName.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

// One setting holds the calibrations of all adapters, as JSON text keyed by adapter id. Under
// another key the stored ones would no longer be found.
constexpr std::string_view calibrationsKey = "hdmiInputCalibrations";
constexpr std::string_view noAdapterAgentShortText = "No HDMI capture adapter is connected to this computer.";

using Calibrations = std::map<std::string, ColourCalibration>;

HDMIInputFailure noAdapterFailure() {
  return {std::string(HDMICaptureModel::noAdapterText), std::string(noAdapterAgentShortText)};
}

}  // namespace

// Either frame may be null, when a list of frames came back empty; its size then reads "?" in both
// sentences.
HDMIInputFailure HDMICaptureModel::hdmiSizeMismatch(const CapturedFrame* expected, const CapturedFrame* captured) {
  const std::string d = expected ? sizeText(expected->width, expected->height) : "?";
  const std::string c = captured ? sizeText(captured->width, captured->height) : "?";
  return {"The design sends " + d + ", but the adapter delivers " + c + ". Choose " + d +
              " as the size in the HDMI Input panel.",
          "The design sends " + d + ", but the adapter delivers " + c + ": pixels can't be compared. Ask the user to choose " +
              d + " as the size in the HDMI Input panel."};
}

// There is no catch-all case, so a new kind of failure doesn't compile until it has its sentences
// here. The name of the top module is used only when the HDMI ports are missing.
HDMIInputFailure HDMICaptureModel::expectedFrameFailure(const ExpectedFrame::Failure& failure, const std::string& top) {
  using F = ExpectedFrame::Failure;
  return std::visit(
      Overloaded{
          [&](const F::NoHDMIPorts&) {
            return HDMIInputFailure{"The top module “" + top +
                                        "” has no hdmi_clk_p and hdmi_d_p outputs, so Quarnel can't simulate its picture.",
                                    "The top module " + top +
                                        " has no hdmi_clk_p / hdmi_d_p[2:0] outputs (the HDMI templates' names), so its "
                                        "picture can't be simulated."};
          },
          [](const F::ToolNotFound& missing) {
            return HDMIInputFailure{missing.tool + " wasn't found. Install the toolchain in Settings ▸ Toolchains.",
                                    missing.tool + " wasn't found: the user installs the toolchain in Settings ▸ Toolchains."};
          },
          [](const F::Compile& compile) {
            return HDMIInputFailure{"The design doesn't compile for the simulation: " + compile.output,
                                    "The design doesn't compile for the frame simulation (iverilog): " + compile.output};
          },
          [](const F::NoFrame& none) { return HDMIInputFailure::same("The simulation produced no picture: " + none.text); },
          [](const F::TimedOut&) {
            // The 15 minutes are written out, while the limit itself is hdmiSimulationLimit, set
            // in simulateExpectedFrames; a change to one needs the other changed too.
            return HDMIInputFailure{"The simulation of the picture took longer than 15 minutes.",
                                    "The frame simulation took longer than 15 minutes and was stopped."};
          },
          [](const Cancelled&) { return HDMIInputFailure{"Stopped.", "The comparison was cancelled."}; },
          [](const F::Files& files) { return HDMIInputFailure::same(files.text); },
          [](const F::Contents& contents) { return HDMIInputFailure::same(contents.text); },
      },
      failure.value);
}

// Looks in memory when the run has no settings, otherwise in the stored table. Text that can't be
// decoded and an adapter that isn't in the table both count as no calibration, and
// compareHDMIFrame then refuses to start.
std::optional<ColourCalibration> HDMICaptureModel::colourCalibration(const VideoInputDevice& adapter) const {
  std::optional<ColourCalibration> found;
  if (!context_.services().settings) {
    if (const auto entry = hdmiInput.calibrationsInMemory.find(adapter.id); entry != hdmiInput.calibrationsInMemory.end())
      found = entry->second;
  } else if (const auto stored = context_.services().settings->get<std::string>(std::string(calibrationsKey))) {
    if (auto table = decodeJsonText<Calibrations>(*stored))
      if (const auto entry = table->find(adapter.id); entry != table->end()) found = entry->second;
  }
  // A stored calibration that can't be applied (short rows, numbers that
  // aren't finite) counts as none rather than being applied.
  if (found && !found->isUsable()) return std::nullopt;
  return found;
}

// Settings hold the table as a whole, so storing one adapter means reading all entries, replacing
// one and writing all back. Writing only the new entry would drop the other adapters'
// calibrations.
void HDMICaptureModel::storeColourCalibration(const ColourCalibration& calibration, const VideoInputDevice& adapter) {
  if (!context_.services().settings) {
    hdmiInput.calibrationsInMemory[adapter.id] = calibration;
    return;
  }
  // Stays empty when nothing is stored or the text can't be decoded; the new table then holds this
  // adapter alone.
  Calibrations table;
  if (const auto stored = context_.services().settings->get<std::string>(std::string(calibrationsKey)))
    if (auto decoded = decodeJsonText<Calibrations>(*stored)) table = std::move(*decoded);
  table[adapter.id] = calibration;
  // A table that can't be written (numbers that aren't finite) leaves the
  // stored one, and the other adapters' calibrations, as they were.
  if (const auto text = writeJsonText(encodeJson(table), JsonLayout::compact))
    context_.services().settings->set(std::string(calibrationsKey), *text);
}

// The first stage of both comparing and calibrating. It sets comparing to simulating but never
// clears it: that is left to the finish function of each caller, which a new caller would need as
// well. Without a project or a known top module, done is called before this method returns and
// comparing isn't touched.
void HDMICaptureModel::simulateExpectedFrames(
    TaskHandle task, std::function<void(std::expected<ExpectedFrame::Result, HDMIInputFailure>)> done) {
  if (!context_.project.get()) return done(std::unexpected(HDMIInputFailure{std::string(WorkspaceContext::noProjectOpenText), "No project is open in Quarnel."}));
  // Pending edits are written out before the top module, its ports and the inputs are gathered, so
  // that these belong together.
  context_.flushAutosave();
  const std::string top = context_.project.get()->project.top;
  auto ports = context_.moduleIndex.get()->ports(top);
  if (!ports)
    return done(std::unexpected(HDMIInputFailure{"The top module " + quotedName(top) + " wasn't found in the sources.",
                                                 "The top module " + top + " wasn't found in the project's sources."}));
  hdmiInput.comparing.set(HDMIInputActivity::ComparingStep::simulating);
  // Everything the simulation needs is gathered here and moved into the background work, which
  // therefore never reaches into the model from its own thread.
  ExpectedFrame::Inputs inputs{*context_.project.get(), std::move(*ports), context_.makeResolver()};
  inputs.timeLimit = hdmiSimulationLimit;
  inputs.trustedInputs = context_.trustedBuildInputs();
  context_.answeringInBackground(
      [inputs = std::move(inputs), task](std::stop_token stop) {
        // The simulation accepts one stop token, but two parties may stop it: the background
        // worker and the task's cancel. Both are joined here. The source is declared before the
        // callbacks that refer to it, so it outlives them. A task cancelled before the work begins
        // counts as well, since a stop callback runs at once if the stop was already requested.
        std::stop_source both;
        std::stop_callback fromWorker(stop, [&both] { both.request_stop(); });
        std::stop_callback fromTask(task.token(), [&both] { both.request_stop(); });
        return ExpectedFrame::generate(inputs, both.get_token());
      },
      [top, done](bool open, std::expected<ExpectedFrame::Result, ExpectedFrame::Failure> result) {
        // A closed window is reported first, whatever the simulation brought.
        if (!open) return done(std::unexpected(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText))));
        if (!result) return done(std::unexpected(expectedFrameFailure(result.error(), top)));
        done(std::move(*result));
      });
}

// The second stage: two frames, hdmiFramePause apart, handed on in the order they were taken. If
// either can't be taken, the whole stage fails and no single frame is passed on. Like the
// simulation stage, it leaves comparing set for the caller to clear.
void HDMICaptureModel::captureComparisonFrames(
    std::function<void(std::expected<std::vector<CapturedFrame>, HDMIInputFailure>)> done) {
  hdmiInput.comparing.set(HDMIInputActivity::ComparingStep::capturing);
  takeHDMIFrame(false, [weak = context_.weakly(this), done](HDMIFrame first) {
    const auto self = weak.lock();
    // error() may be read only when the frame failed. If there is a frame, the one reason left for
    // being here is that the model is gone, hence the text about the closed window. The later
    // stages use the same pattern.
    if (!first || !self) return done(std::unexpected(first ? HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)) : first.error()));
    self->hdmiAfter(self->hdmiFramePause, [first = std::move(first->second), done](HDMICaptureModel& model) {
      model.takeHDMIFrame(false, [first, done](HDMIFrame second) {
        if (!second) return done(std::unexpected(second.error()));
        done(std::vector<CapturedFrame>{first, std::move(second->second)});
      });
    });
  });
}

// Goes through simulation, capture and background comparison, each started from the callback of
// the one before. The adapter and its calibration are checked first, so that a long simulation
// isn't run for a comparison that couldn't be made. Both are then carried along as copies: a
// choice or calibration changed meanwhile doesn't affect a comparison under way.
void HDMICaptureModel::compareHDMIFrame(TaskHandle task, HDMIComparisonDone done) {
  const auto adapter = currentCaptureAdapter();
  if (!adapter) return done(std::unexpected(noAdapterFailure()));
  const auto calibration = colourCalibration(*adapter);
  if (!calibration)
    return done(std::unexpected(HDMIInputFailure{
        "Calibrate the adapter's colours first: show a design whose picture is right and choose Calibrate Colours.",
        "The capture adapter's colours aren't calibrated yet. Ask the user to program a design whose picture is right and "
        "choose Calibrate Colours in Quarnel's HDMI Input panel (once per adapter); don't calibrate yourself."}));
  // Every exit from here on must go through finish, or the panel would go on showing a step under
  // way. The result is delivered even if the model is gone.
  const auto finish = [weak = context_.weakly(this), done](std::expected<HDMIComparison, HDMIInputFailure> result) {
    if (const auto self = weak.lock()) self->hdmiInput.comparing.set(std::nullopt);
    done(std::move(result));
  };
  // Numbers the comparisons. If the second starts while the first still runs, the counter stands
  // at 2; the first then ends with 1 and its result goes to its own caller but not into
  // hdmiInput.comparison.
  const std::uint64_t generation = ++hdmiCompareGeneration_;
  simulateExpectedFrames(task, [weak = context_.weakly(this), adapter = *adapter, calibration = *calibration, finish,
                                generation](std::expected<ExpectedFrame::Result, HDMIInputFailure> expected) {
    const auto self = weak.lock();
    if (!expected || !self) return finish(std::unexpected(expected ? HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)) : expected.error()));
    self->captureComparisonFrames([weak, adapter, calibration, finish, generation,
                                   expected = std::move(*expected)](std::expected<std::vector<CapturedFrame>, HDMIInputFailure> captured) {
      const auto self = weak.lock();
      if (!captured || !self) return finish(std::unexpected(captured ? HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)) : captured.error()));
      // Fixed before the background work starts, so that the file written there and the path in
      // the result are the same.
      const Path picture = self->context_.rootURL / "build/.reports/hdmi" / ("compare-" + hdmiFileStamp(std::chrono::system_clock::now()) + ".png");
      using Worked = std::expected<FrameComparison, HDMIInputFailure>;
      // Frames and calibration are captured by value, because this part runs off the main thread
      // and may outlast the model.
      self->context_.answeringInBackground(
          [frames = expected.frames, captured = std::move(*captured), calibration, picture,
           root = self->context_.rootURL](std::stop_token) -> Worked {
            const auto result = FrameComparison::compare(frames, captured, calibration);
            if (!result)
              return std::unexpected(hdmiSizeMismatch(frames.empty() ? nullptr : &frames.front(),
                                                      captured.empty() ? nullptr : &captured.front()));
            // The marks are drawn on the first of the two captured frames. If the picture can't be
            // saved, the comparison as a whole fails, even though its numbers are already known.
            if (const auto written = FramePNG::write(FrameComparison::markedFrame(*result, captured.front()), root, picture); !written)
              return std::unexpected(HDMIInputFailure{written.error().message(),
                                                      "The comparison couldn't be saved: " + written.error().message()});
            return *result;
          },
          [model = self.get(), adapter, picture, finish, generation, reused = expected.reused, seconds = expected.seconds](bool open, Worked worked) {
            if (!worked) return finish(std::unexpected(worked.error()));
            HDMIComparison comparison{std::move(*worked), picture, adapter.name, reused, seconds};
            // An older comparison that ends late never replaces a newer one.
            if (open && generation == model->hdmiCompareGeneration_) model->hdmiInput.comparison.set(comparison);
            finish(std::move(comparison));
          });
    });
  });
}

// Uses the same two stages as a comparison, but needs no earlier calibration, and fits the colours
// from the first frame of each side only. Nothing is stored unless the fit succeeds and the window
// is still open.
void HDMICaptureModel::calibrateHDMIColours(TaskHandle task, HDMICalibrationDone done) {
  const auto finish = [weak = context_.weakly(this), done](std::expected<ColourCalibration, HDMIInputFailure> result) {
    if (const auto self = weak.lock()) self->hdmiInput.comparing.set(std::nullopt);
    done(std::move(result));
  };
  simulateExpectedFrames(task, [weak = context_.weakly(this), finish](std::expected<ExpectedFrame::Result, HDMIInputFailure> expected) {
    const auto self = weak.lock();
    if (!expected || !self) return finish(std::unexpected(expected ? HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)) : expected.error()));
    self->captureComparisonFrames([weak, finish, frames = std::move(expected->frames)](
                                      std::expected<std::vector<CapturedFrame>, HDMIInputFailure> captured) {
      const auto self = weak.lock();
      if (!captured || !self) return finish(std::unexpected(captured ? HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)) : captured.error()));
      // The open session comes first, because the calibration is stored under the adapter's id and
      // should belong to the device that delivers the picture. The chosen adapter serves only when
      // no session is open.
      const auto session = self->hdmiInput.session.get();
      const auto adapter = session ? std::optional(session->device()) : self->currentCaptureAdapter();
      if (!adapter) return finish(std::unexpected(noAdapterFailure()));
      // Both pointers look into the lists of frames held by this callback; the background work
      // below gets copies of the frames and not the pointers.
      const CapturedFrame* e = frames.empty() ? nullptr : &frames.front();
      const CapturedFrame* c = captured->empty() ? nullptr : &captured->front();
      // The sizes are compared before the fit, so that a wrong size is reported as such and not as
      // a lack of colours.
      if (!e || !c || e->width != c->width || e->height != c->height) return finish(std::unexpected(hdmiSizeMismatch(e, c)));
      using Fitted = std::optional<ColourCalibration>;
      self->context_.answeringInBackground(
          [expected = *e, board = *c](std::stop_token) -> Fitted { return ColourCalibration::make(expected, board); },
          [model = self.get(), adapter = *adapter, finish](bool open, Fitted fitted) {
            // An empty fit means the colours in the picture didn't suffice. The stored calibration
            // of the adapter, if there is one, stays as it was.
            if (!fitted)
              return finish(std::unexpected(HDMIInputFailure{
                  "The picture has too few colours to calibrate with. Use a design with several colours, such as the "
                  "colour bars.",
                  "The picture has too few colours to calibrate with."}));
            // Must come before model is used, which is a plain pointer and valid only while the
            // window is open.
            if (!open) return finish(std::unexpected(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText))));
            model->storeColourCalibration(*fitted, adapter);
            finish(std::move(*fitted));
          });
    });
  });
}

// The task's token is passed to the simulation alone, so cancelling acts on that stage. Cancelling
// with no task stored does nothing.
void HDMICaptureModel::cancelHDMIComparison() {
  if (const auto& task = hdmiInput.compareTask.get()) task->cancel();
  hdmiInput.compareTask.set(std::nullopt);
}

// The run started from the panel. A failure ends up in the notice; a success needs no handling
// here, since compareHDMIFrame has already put it into hdmiInput.comparison.
void HDMICaptureModel::startHDMIComparison() {
  hdmiInput.notice.set(std::nullopt);
  // Before the new task is stored, because cancelling works on whatever compareTask holds and
  // would otherwise end the new run.
  cancelHDMIComparison();
  const TaskHandle task = TaskHandle::start();
  hdmiInput.compareTask.set(task);
  compareHDMIFrame(task, [weak = context_.weakly(this)](std::expected<HDMIComparison, HDMIInputFailure> result) {
    if (const auto self = weak.lock(); self && !result) self->hdmiInput.notice.set(result.error().message);
  });
}

// Shares compareTask with the comparison, so starting either one cancels the other's task. On
// success the calibration is already stored by the time the callback runs, and nothing is left to
// do.
void HDMICaptureModel::startHDMICalibration() {
  hdmiInput.notice.set(std::nullopt);
  cancelHDMIComparison();
  const TaskHandle task = TaskHandle::start();
  hdmiInput.compareTask.set(task);
  calibrateHDMIColours(task, [weak = context_.weakly(this)](std::expected<ColourCalibration, HDMIInputFailure> result) {
    if (const auto self = weak.lock(); self && !result) self->hdmiInput.notice.set(result.error().message);
  });
}

// Gives the signal time to settle for the wait asked for, a negative one counting as zero, and
// then runs an ordinary comparison. Its result can therefore also appear in the panel, and it
// takes part in the same numbering as the user's comparisons.
void HDMICaptureModel::frameComparisonForAgent(std::optional<std::string> device, Duration wait,
                                             std::function<void(HDMIAgentComparison)> done) {
  prepareHDMIInputForAgent(std::move(device), [weak = context_.weakly(this), wait, done](std::optional<HDMIInputFailure> failure) {
    const auto self = weak.lock();
    if (failure || !self) return done(std::unexpected(failure.value_or(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)))));
    self->hdmiAfter(std::max(wait, Duration{0}), [done](HDMICaptureModel& model) {
      // Read before the comparison starts, which may itself need the capture, so that the release
      // afterwards goes by how things stood before.
      const bool shown = model.context_.showsHDMIInput.get();
      // This task isn't stored in compareTask, so cancelHDMIComparison and a new run from the
      // panel don't cancel it.
      model.compareHDMIFrame(TaskHandle::start(), [weak = model.context_.weakly(&model), shown, done](
                                                      std::expected<HDMIComparison, HDMIInputFailure> result) {
        const auto self = weak.lock();
        // Released before the result is looked at, so that a failed comparison gives the adapter
        // back too.
        if (self) self->releaseHDMIAfterAgent(shown);
        if (!result) return done(std::unexpected(result.error()));
        // The second value is the path of the last frame, empty if none was kept or the model is
        // gone by now.
        done(std::pair{std::move(*result), self ? self->hdmiInput.lastFrame.get() : std::nullopt});
      });
    });
  });
}

}  // namespace quarnel
