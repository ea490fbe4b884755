// hdmi_capture and hdmi_audio: the board's HDMI picture and sound through
// the window's capture adapter. The window takes, compares and records;
// these handlers bound the arguments, attach the saved pictures as images
// and word what went wrong.

#include "agenthost/AgentHost.hpp"

#include "agent/AgentAttachmentLoader.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/HDMIAnswers.hpp"
#include "mcp/ToolArguments.hpp"
#include "workspace/HDMICaptureModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// A whole number of seconds within 0…10; anything else waits 0 s.
WorkspaceContext::Duration hdmiWait(const ToolArguments& arguments) {
  // The finite test has to stand beside the whole-number test, because infinity equals its own
  // floor and would otherwise pass as whole. 2.5 and -1 wait 0 s, while 25 is whole and is cut to
  // 10 s, not to 0.
  const auto seconds = arguments.number("wait_s");
  if (!seconds || !std::isfinite(*seconds) || *seconds != std::floor(*seconds) || *seconds < 0)
    return WorkspaceContext::Duration{0};
  // The cap is applied while the value is still a double: converting a double that is too large
  // for a 64-bit integer is undefined. 7 becomes 7 * 1000 = 7000 ms.
  return WorkspaceContext::Duration{std::int64_t(std::min(*seconds, 10.0)) * 1000};
}

// A whole number of seconds within 1…10, 2 when absent or not whole.
double hdmiListenSeconds(const ToolArguments& arguments) {
  const auto seconds = arguments.number("seconds");
  // Nothing is refused here, so a bad length still records: 2.5 listens 2 s, 0 and -3 are raised
  // to 1 s, and 45 is cut to 10 s. A negative number therefore takes the lower bound, not the
  // default.
  if (!seconds || !std::isfinite(*seconds) || *seconds != std::floor(*seconds)) return 2;
  return std::clamp(*seconds, 1.0, 10.0);
}

}  // namespace

// Opens the saved picture within the side and pixel limits of agent attachments, then prepares it
// under its bare file name. An empty result stands for failure at either stage, and the caller
// decides what that means: hdmiCapture fails the call for a single frame but just leaves the
// picture out of a comparison.
std::optional<MCPImage> AgentHost::imageOfFile(const std::filesystem::path& file) const {
  const auto opened = services_.imageCodec->open(file, AgentAttachmentLoader::maximumSide,
                                                 AgentAttachmentLoader::maximumSourcePixels);
  // The codec answers with a variant. A different alternative and a null image pointer are treated
  // alike, so the dereference below is reached with a real image in hand.
  const auto* image = std::get_if<std::unique_ptr<AgentAttachmentLoader::ScaledImage>>(&opened);
  if (!image || !*image) return std::nullopt;
  auto prepared = AgentAttachmentLoader::prepareImage(**image, file.filename().string());
  if (!prepared) return std::nullopt;
  return MCPImage{std::move(prepared->mediaType), std::move(prepared->data)};
}

// Answers through done exactly once on each path: at once when the project or its window is
// lacking, otherwise from the callback of the capture model. The compare argument picks between a
// plain frame and a frame judged against a simulation.
void AgentHost::hdmiCapture(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  // A project can be resolved without being open in a window. It then has no workspace, and so no
  // capture model to ask.
  if (!workspace)
    return done(std::unexpected(toolFailure("Open the project in Quarnel first: the frame is taken through its window.")));
  const ToolArguments arguments(request.arguments);
  const auto device = arguments.text("device");
  const auto wait = hdmiWait(arguments);
  // The capture can finish after the host is gone, so the callbacks hold the host weakly and
  // answer Cancelled when it no longer exists. The workspace is captured as a shared pointer
  // instead, which keeps its capture model reachable until the answer is made.
  std::weak_ptr<AgentHost> weak = weak_from_this();
  if (!arguments.isTrue("compare"))
    return capabilityOf<HDMICaptureModel>(*workspace)
        .frameForAgent(device, wait, [weak, workspace, done = std::move(done)](HDMICaptureModel::HDMIFrame frame) {
          const auto host = weak.lock();
          if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
          if (!frame) return done(std::unexpected(toolFailure(frame.error().agentMessage)));
          // The picture is prepared before the answer is composed: a frame without its image would
          // be no use to the agent. The failure names the saved file, which stays on disk.
          auto image = host->imageOfFile(frame->first);
          if (!image)
            return done(std::unexpected(toolFailure("The frame was saved (" + frame->first.string() +
                                                    ") but couldn't be prepared as an image.")));
          auto answer = checkedResult(AgentSummary::answerJson(AgentSummary::hdmiCapture(
              frame->second, capabilityOf<HDMICaptureModel>(*workspace).audioFilePath(frame->first))));
          // checkedResult can turn the answer into an error, and an error has no place for images.
          if (answer) answer->images.push_back(std::move(*image));
          done(std::move(answer));
        });
  // The move of done into the other callback happens only in the branch that returns, so done is
  // still whole here.
  capabilityOf<HDMICaptureModel>(*workspace)
      .frameComparisonForAgent(
          device, wait, [weak, workspace, done = std::move(done)](HDMICaptureModel::HDMIAgentComparison compared) {
            const auto host = weak.lock();
            if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
            if (!compared) return done(std::unexpected(toolFailure(compared.error().agentMessage)));
            const auto& [comparison, lastFrame] = *compared;
            std::vector<MCPImage> images;
            // The last frame, when there is one, is attached ahead of the comparison picture. A
            // picture that can't be prepared is skipped, so the result in words still reaches the
            // agent.
            for (const auto& file : {lastFrame, std::optional(comparison.picture)})
              if (file)
                if (auto image = host->imageOfFile(*file)) images.push_back(std::move(*image));
            // A reused simulation is reported with 0 seconds, because no simulation time was spent
            // for this answer.
            auto answer = checkedResult(AgentSummary::answerJson(AgentSummary::hdmiComparison(
                comparison.result, comparison.device,
                capabilityOf<HDMICaptureModel>(*workspace).audioFilePath(comparison.picture),
                comparison.reusedSimulation ? 0 : comparison.simulationSeconds, comparison.reusedSimulation)));
            if (answer) answer->images = std::move(images);
            done(std::move(answer));
          });
}

// Follows hdmiCapture up to the window check, then passes on the bounded wait and listening time.
// The callback needs nothing from the host, so it captures just done and holds no weak pointer.
void AgentHost::hdmiAudio(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  if (!workspace)
    return done(std::unexpected(toolFailure("Open the project in Quarnel first: the sound is recorded through its window.")));
  const ToolArguments arguments(request.arguments);
  capabilityOf<HDMICaptureModel>(*workspace)
      .listenForAgent(
          arguments.text("device"), hdmiWait(arguments), hdmiListenSeconds(arguments),
          [done = std::move(done)](std::expected<HDMIAudioListen, HDMIInputFailure> heard) {
            if (!heard) return done(std::unexpected(toolFailure(heard.error().agentMessage)));
            const auto& result = heard->result;
            done(checkedResult(AgentSummary::answerJson(AgentSummary::hdmiAudio(
                result.sampleRate, result.channels, heard->device, heard->saved, result.seconds, heard->listened))));
          });
}

}  // namespace quarnel
