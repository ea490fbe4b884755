/*
 * Puts capture failures into words and winds down the HDMI picture and sound activities. A picture
 * failure has two wordings, one for the user and one for the agent that says what to ask of the
 * user. Both stop methods work in the same order: first the task that follows the source, then the
 * source itself, then the observed values back to their resting state.
 */
#include "support/QuotedName.hpp"
#include "workspace/HDMIActivities.hpp"

namespace quarnel {

std::string HDMIInputFailure::captureMessage(const CaptureSource::Failure& failure, const std::string& name) {
  using F = CaptureSource::Failure;
  // There is one handler for each kind of failure and no catch-all, so a new kind doesn't compile
  // until it has its sentence here and in captureAgentMessage.
  return std::visit(Overloaded{
                        [&](const F::NotFound&) { return quotedName(name) + " isn't connected any more."; },
                        [&](const F::NoFrame&) { return quotedName(name) + " sent no frame within 5 seconds."; },
                        [&](const F::CouldNotOpen& open) {
                          return quotedName(name) + " couldn't be opened (" + open.reason + "). Another app may be using it.";
                        },
                        [](const Cancelled& cancelled) { return cancelled.message(); },
                    },
                    failure.value);
}

std::string HDMIInputFailure::captureAgentMessage(const CaptureSource::Failure& failure, const std::string& name) {
  using F = CaptureSource::Failure;
  return std::visit(Overloaded{
                        [&](const F::NotFound&) {
                          return name + " isn't connected any more: ask the user to plug the capture adapter back in.";
                        },
                        [&](const F::NoFrame&) {
                          return name + " sent no frame within 5 seconds: the adapter may need replugging.";
                        },
                        [&](const F::CouldNotOpen& open) {
                          return name + " couldn't be opened (" + open.reason +
                                 "); another app may be using it — ask the user to close it.";
                        },
                        [](const Cancelled& cancelled) { return cancelled.message(); },
                    },
                    failure.value);
}

void HDMIInputActivity::stop() {
  // The watcher is cancelled before its session stops. Each step tests for its object, so stopping
  // an idle activity, or stopping twice, only sets the resting values again.
  if (watching) watching->cancel();
  watching.reset();
  if (const auto open = session.get()) open->stop();
  session.set(nullptr);
  state.set(Idle{});
  signalIsUniform.set(std::nullopt);
  frameSize.set(std::nullopt);
}

// The inverse of choiceText: none and the empty text are automatic, "-" is no sound, and other
// text is taken as a device's id unchecked. An id must therefore be neither empty nor "-" to
// survive the round trip.
HDMIAudioActivity::Choice HDMIAudioActivity::choiceFromText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return Automatic{};
  if (*text == "-") return NoSound{};
  return Device{*text};
}

std::string HDMIAudioActivity::choiceText(const Choice& choice) {
  if (const auto* device = std::get_if<Device>(&choice)) return device->id;
  return std::holds_alternative<NoSound>(choice) ? "-" : "";
}

std::string HDMIAudioActivity::failureText(const AudioCaptureSource::Failure& failure, const std::string& name) {
  using F = AudioCaptureSource::Failure;
  if (std::holds_alternative<F::NotFound>(failure.value)) return quotedName(name) + " isn't connected any more.";
  // The get relies on CouldNotOpen being the only kind left after the test above; it throws on
  // another one.
  return "The system couldn't open " + quotedName(name) + ": " + std::get<F::CouldNotOpen>(failure.value).reason;
}

void HDMIAudioActivity::stop() {
  if (metering) metering->cancel();
  metering.reset();
  if (const auto open = source.get()) open->stop();
  source.set(nullptr);
  state.set(Off{});
  levels.set({});
  recording.set(std::nullopt);
}

}  // namespace quarnel
