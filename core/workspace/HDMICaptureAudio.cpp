// The HDMI Input panel's sound: which input plays, volume and mute, the
// meter ten times a second, recordings under build/.reports/hdmi, and an
// agent's listening.

#include "workspace/HDMICaptureModel.hpp"

#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

namespace quarnel {

namespace {

using namespace std::chrono_literals;

// Works for each kind of WAV failure as long as every alternative of the variant has a text
// member; an alternative without one doesn't compile here.
std::string recordFailureText(const WAVWriter::Failure& failure) {
  return "Can't record the sound: " + std::visit([](const auto& c) { return c.text; }, failure.value);
}

}  // namespace

// Returns the chosen input while it is listed. A chosen input that is no longer listed, such as
// one that was unplugged, isn't an error: the loop finds no equal id and the search falls through
// to the automatic match with the adapter. With NoSound the answer is empty too, so a caller that
// must tell "none wanted" from "none found" has to look at the choice itself, as startHDMIAudio
// does.
std::optional<AudioInputDevice> HDMICaptureModel::hdmiAudioInput(const VideoInputDevice& adapter) const {
  const auto inputs = captureAudioInputs();
  const auto& choice = hdmiAudio.choice.get();
  if (std::holds_alternative<HDMIAudioActivity::NoSound>(choice)) return std::nullopt;
  if (const auto* device = std::get_if<HDMIAudioActivity::Device>(&choice))
    for (const auto& input : inputs)
      if (input.id == device->id) return input;
  return AudioInputDevice::match(adapter, inputs);
}

// Opens the sound that goes with the adapter and calls done, which may be empty, whatever the
// outcome. The outcome is told through hdmiAudio.state and not through done: NoDevice, Failed or
// Running. Only the last step is asynchronous; the early returns call done before this method
// returns.
void HDMICaptureModel::startHDMIAudio(const VideoInputDevice& adapter, std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  // Comes before the look at the choice, so that choosing no sound still closes what was playing,
  // and no old meter runs beside a new one.
  hdmiAudio.stop();
  if (std::holds_alternative<HDMIAudioActivity::NoSound>(hdmiAudio.choice.get())) return finish();
  const auto input = hdmiAudioInput(adapter);
  if (!input) {
    hdmiAudio.state.set(HDMIAudioActivity::NoDevice{});
    return finish();
  }
  hdmiAudio.state.set(HDMIAudioActivity::Starting{});
  // The factory is optional. A missing factory and one that returns null end the same way, as a
  // NotFound failure that names the input.
  std::shared_ptr<AudioCaptureSource> source = context_.services().makeAudioSource ? context_.services().makeAudioSource(*input) : nullptr;
  if (!source) {
    hdmiAudio.state.set(HDMIAudioActivity::Failed{HDMIAudioActivity::failureText(
        AudioCaptureSource::Failure{AudioCaptureSource::Failure::NotFound{}}, input->name)});
    return finish();
  }
  // The callback holds the source itself, because hdmiAudio.source is filled only once the start
  // has succeeded. The model is held weakly, so a slow start doesn't keep a closed window's model
  // alive.
  source->start([weak = context_.weakly(this), source, name = input->name, finish](std::expected<void, AudioCaptureSource::Failure> started) {
    const auto self = weak.lock();
    // The answer can come after the window closed or after the state has left Starting. The source
    // is then stopped here, since nothing else would hold it to do so.
    if (!self || self->context_.isClosed() || !started || !std::holds_alternative<HDMIAudioActivity::Starting>(self->hdmiAudio.state.get())) {
      source->stop();
      if (self && !started) self->hdmiAudio.state.set(HDMIAudioActivity::Failed{HDMIAudioActivity::failureText(started.error(), name)});
      return finish();
    }
    auto& audio = self->hdmiAudio;
    // Volume and mute are read now and not when the start was asked for, so a change made while
    // the input was opening still counts. They are applied before the state says Running.
    source->setVolume(audio.muted.get() ? 0 : audio.volume.get());
    audio.state.set(HDMIAudioActivity::Running{name});
    audio.source.set(source);
    // The handle is kept in metering so that closing the sound can end the chain of ticks that
    // starts two lines below.
    const TaskHandle meter = TaskHandle::start();
    audio.metering = meter;
    self->meterHDMIAudio(source, meter);
    finish();
  });
}

// Each tick reads the peaks once and then plans the next by calling this method again; there is no
// repeating timer. The chain ends by itself when the task is cancelled or the source is gone. The
// pending tick holds only a weak pointer, so metering never keeps a closed source alive.
void HDMICaptureModel::meterHDMIAudio(const std::shared_ptr<AudioCaptureSource>& source, const TaskHandle& task) {
  hdmiAfter(100ms, [weakSource = std::weak_ptr(source), task](HDMICaptureModel& model) {
    const auto source = weakSource.lock();
    if (!source || task.isCancelled()) return;
    model.hdmiAudio.levels.set(source->takePeaks());
    model.meterHDMIAudio(source, task);
  });
}

// Takes effect at once if a picture is open; otherwise the choice is only stored, and done is
// called straight away.
void HDMICaptureModel::chooseHDMIAudio(HDMIAudioActivity::Choice choice, std::function<void()> done) {
  hdmiAudio.choice.set(choice);
  if (context_.services().settings) context_.services().settings->set("hdmiInputAudio", HDMIAudioActivity::choiceText(choice));
  // Must come before hdmiAudio.stop(), which would finish the recording silently. Ended here, it
  // leaves its notice with the length and path of the file.
  if (hdmiAudio.recording.get()) stopHDMIAudioRecording();
  hdmiAudio.stop();
  if (const auto session = hdmiInput.session.get()) return startHDMIAudio(session->device(), std::move(done));
  if (done) done();
}

void HDMICaptureModel::setHDMIAudioVolume(double volume) {
  hdmiAudio.volume.set(volume);
  if (context_.services().settings) context_.services().settings->set("hdmiInputVolume", volume);
  applyHDMIAudioVolume();
}

void HDMICaptureModel::setHDMIAudioMuted(bool muted) {
  hdmiAudio.muted.set(muted);
  if (context_.services().settings) context_.services().settings->set("hdmiInputMuted", muted);
  applyHDMIAudioVolume();
}

// The chosen volume and the mute are kept apart: at volume 0.4, muting sends 0 to the source and
// leaves 0.4 stored, so unmuting brings 0.4 back. Without an open source nothing is sent;
// startHDMIAudio applies both values when one opens.
void HDMICaptureModel::applyHDMIAudioVolume() {
  if (const auto source = hdmiAudio.source.get()) source->setVolume(hdmiAudio.muted.get() ? 0 : hdmiAudio.volume.get());
}

// Returns false without a notice when no sound is open, a recording already runs or no project is
// open. Only a failed start of the file writes a notice.
bool HDMICaptureModel::recordHDMIAudio() {
  const auto source = hdmiAudio.source.get();
  if (!source || hdmiAudio.recording.get() || !context_.project.get()) return false;
  const auto now = std::chrono::system_clock::now();
  // Recordings are created exclusively: a second one within the same
  // second gets "-2", "-3" rather than failing or replacing the first.
  const Path folder = context_.rootURL / "build/.reports/hdmi";
  const std::string stem = "audio-" + hdmiFileStamp(now);
  Path file = folder / (stem + ".wav");
  // The third recording within one second finds the plain name and "-2" taken and gets "-3". The
  // search ends at "-99", a name it doesn't check, so the last word lies with startRecording.
  for (int n = 2; n < 100 && std::filesystem::exists(file); ++n) file = folder / (stem + "-" + std::to_string(n) + ".wav");
  if (const auto started = source->startRecording(FolderBoundary(context_.rootURL), file); !started) {
    hdmiInput.notice.set(recordFailureText(started.error()));
    return false;
  }
  hdmiAudio.recording.set(HDMIAudioActivity::Recording{file, now});
  return true;
}

// Empty when nothing was recording, when finishing the file failed (with a notice) or when the
// source had nothing to hand over (without one).
std::optional<AudioCaptureSource::Recorded> HDMICaptureModel::stopHDMIAudioRecording() {
  const auto source = hdmiAudio.source.get();
  if (!source || !hdmiAudio.recording.get()) return std::nullopt;
  const auto stopped = source->stopRecording();
  // Cleared before the result is looked at, so that a failed stop doesn't leave the panel
  // recording and make recordHDMIAudio refuse the next one.
  hdmiAudio.recording.set(std::nullopt);
  if (!stopped) {
    hdmiInput.notice.set(recordFailureText(stopped.error()));
    return std::nullopt;
  }
  if (!*stopped) return std::nullopt;
  hdmiInput.notice.set("Recorded " + localDecimal((*stopped)->seconds, 1) + " s of sound: " + audioFilePath((*stopped)->url));
  return *stopped;
}

void HDMICaptureModel::stopHDMIAudio() { hdmiAudio.stop(); }

// Shortens a path inside the project for display: with the root /work/board,
// /work/board/build/a.wav becomes build/a.wav. A path outside stays whole. The comparison is by
// text alone; links aren't resolved.
std::string HDMICaptureModel::audioFilePath(const Path& file) const {
  if (!context_.project.get()) return file.string();
  std::string folder = context_.rootURL.lexically_normal().string();
  // The closing slash keeps a neighbour such as /work/board2 from counting as inside /work/board.
  if (!folder.ends_with('/')) folder += '/';
  const std::string path = file.lexically_normal().string();
  return path.starts_with(folder) ? path.substr(folder.size()) : path;
}

// Runs in stages: prepare the adapter, open the capture if it isn't open, wait, record for the
// given seconds, then read the file back and analyse it. It shares the one recording slot with the
// panel, which is why a recording by the user turns it away at the start.
void HDMICaptureModel::listenForAgent(std::optional<std::string> device, Duration wait, double seconds, HDMIListenDone done) {
  prepareHDMIInputForAgent(std::move(device), [weak = context_.weakly(this), wait, seconds, done](std::optional<HDMIInputFailure> failure) {
    const auto self = weak.lock();
    if (failure || !self) return done(std::unexpected(failure.value_or(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText)))));
    if (self->hdmiAudio.recording.get())
      return done(std::unexpected(HDMIInputFailure{
          "A recording runs in the HDMI Input panel.",
          "The user is recording the sound in the HDMI Input panel (Record Audio): ask them to stop it first."}));
    // Read before the capture may be opened below, and handed to releaseHDMIAfterAgent on success
    // and by each use of fail.
    const bool shown = self->context_.showsHDMIInput.get();
    const auto fail = [done, shown](HDMICaptureModel& model, HDMIInputFailure failure) {
      model.releaseHDMIAfterAgent(shown);
      done(std::unexpected(std::move(failure)));
    };
    const auto listen = [wait, seconds, done, shown, fail](HDMICaptureModel& model) {
      // startHDMIInput calls back without saying whether it succeeded, so an open session is the
      // test.
      if (!model.hdmiInput.session.get()) {
        if (const auto* failed = std::get_if<HDMIInputActivity::Failed>(&model.hdmiInput.state.get())) {
          const auto& error = model.hdmiInput.lastError.get();
          const std::string name = model.currentCaptureAdapter() ? model.currentCaptureAdapter()->name : "The adapter";
          return fail(model, {failed->message, error ? HDMIInputFailure::captureAgentMessage(*error, name) : failed->message});
        }
        return fail(model, HDMIInputFailure::same("The HDMI capture adapter couldn't be opened."));
      }
      const auto& state = model.hdmiAudio.state.get();
      if (const auto* failed = std::get_if<HDMIAudioActivity::Failed>(&state))
        return fail(model, {failed->message, "The adapter's sound couldn't be opened: " + failed->message});
      if (std::holds_alternative<HDMIAudioActivity::Off>(state))
        return fail(model, {"Sound off", "The HDMI Input panel's Sound is set to None: ask the user to choose Automatic (or "
                                         "the adapter's audio input)."});
      if (std::holds_alternative<HDMIAudioActivity::NoDevice>(state)) {
        std::string names;
        for (const auto& input : model.captureAudioInputs()) names += (names.empty() ? "" : ", ") + input.name;
        return fail(model, {"No audio from this adapter",
                            "This computer lists no audio input that belongs to this capture adapter (audio inputs: " +
                                (names.empty() ? "none" : names) +
                                "). Some adapters send no sound; if it comes through one of those inputs, ask the user to "
                                "choose it under Sound in the HDMI Input panel."});
      }
      if (!std::holds_alternative<HDMIAudioActivity::Running>(state))
        return fail(model, {"The adapter's sound isn't open yet.", "The adapter's sound isn't open yet: try again in a moment."});
      // Copied now, because the state may have changed by the time both waits are over.
      const std::string heard = std::get<HDMIAudioActivity::Running>(state).input;
      model.hdmiAfter(std::max(wait, Duration{0}), [seconds, done, shown, fail, heard](HDMICaptureModel& model) {
        if (!model.recordHDMIAudio()) {
          const auto notice = model.hdmiInput.notice.get();
          return fail(model, {notice.value_or(""), "The sound couldn't be recorded: " + notice.value_or("unknown reason") + "."});
        }
        // Turns seconds into whole milliseconds, cutting off the rest: 2.5 becomes 2500.
        model.hdmiAfter(Duration{std::int64_t(seconds * 1000)}, [seconds, done, shown, fail, heard](HDMICaptureModel& model) {
          const auto recorded = model.stopHDMIAudioRecording();
          const auto noFile = [&] {
            const auto notice = model.hdmiInput.notice.get();
            fail(model, {notice.value_or(""), "The sound couldn't be recorded: " + notice.value_or("no file") + "."});
          };
          if (!recorded) return noFile();
          const auto bytes = readFile(recorded->url);
          const auto samples = bytes ? AudioAnalysis::readWAV(*bytes) : std::nullopt;
          if (!samples) return noFile();
          HDMIAudioListen listened{AudioAnalysis::analyse(samples->samples, samples->channels, samples->sampleRate), heard,
                                   seconds, model.audioFilePath(recorded->url)};
          model.releaseHDMIAfterAgent(shown);
          done(std::move(listened));
        });
      });
    };
    // With the picture already open, its sound is taken in whatever state it is in; only a capture
    // opened here is waited for.
    if (self->hdmiInput.session.get()) return listen(*self);
    self->startHDMIInput([weak = self->context_.weakly(self.get()), listen, done] {
      if (const auto model = weak.lock()) return listen(*model);
      done(std::unexpected(HDMIInputFailure::same(std::string(WorkspaceContext::windowClosedText))));
    });
  });
}

}  // namespace quarnel
