/*
 * Checks which writes to a WorkspaceModel field tell its observers and which stay silent. A table
 * row pairs a closure with an expected count: the closure gets the model of a fresh fixture, sets
 * a starting value where the row needs one, attaches a Recorder and only then makes the writes to
 * be counted. Flags, requests, runs and presets stay silent when an equal value is written, while
 * the document and the schematic import are told even when nothing replaces nothing. A separate
 * test covers the handle: resetting it ends the calls, and it may be reset after the model is
 * gone.
 */
#include "workspace/BuildModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Counts the told writes of one field.
struct Recorder {
  // The callback holds this object's address, so a Recorder has to stay where it was built.
  // Declared before the subscription, the count is ready when observing starts and is destroyed
  // after the subscription has ended.
  int count = 0;
  ObserverList::Subscription subscription;
  template <class Field>
  explicit Recorder(Field& field) : subscription(field.observe([this] { ++count; })) {}
};

struct ObservationCase {
  std::string name;
  /// Subscribes to the field, writes, and returns how many notifications it saw.
  std::function<int(WorkspaceModel&)> run;
  int expected = 0;
};

// Builds the closure for rows that only write values in turn. It copies the member pointer and the
// values, since the table runs it long after this call has returned. On a fresh model isBuilding
// is already false, so {false} gives 0 and {true} gives 1.
template <class Field, class Owner, class Value>
std::function<int(WorkspaceModel&)> writes(Field Owner::*field, std::vector<Value> values) {
  return [field, values](WorkspaceModel& model) {
    Recorder recorder(model.*field);
    for (const auto& value : values) (model.*field).set(value);
    return recorder.count;
  };
}

// A random id and one report make the run differ from a default one, so the equality row compares
// filled-in values.
BuildRun sampleRun() {
  BuildRun run;
  run.id = Uuid::random();
  run.project = "p";
  run.reports.push_back(BuildReport{});
  return run;
}

const ProgramRequest pending{.board = "icebreaker", .device = "up5k"};
const BuildRun run = sampleRun();
const NewFilePreset preset{.kind = NewSourceFile::Kind::verilogModule};

class WorkspaceObservation : public testing::TestWithParam<ObservationCase> {};

TEST_P(WorkspaceObservation, FollowsTheWriteRule) {
  test::WorkspaceFixture fixture;
  EXPECT_EQ(GetParam().run(*fixture.model), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkspaceObservation,
    testing::Values(
        ObservationCase{"flagSameValue", writes(&WorkspaceModel::isBuilding, std::vector{false}), 0},
        ObservationCase{"flagOpposite", writes(&WorkspaceModel::isBuilding, std::vector{true}), 1},
        ObservationCase{"requestNoneOverNone",
                        writes(&WorkspaceModel::programRequest, std::vector<std::optional<ProgramRequest>>{std::nullopt}), 0},
        ObservationCase{"requestNewIdSameFields",
                        [](WorkspaceModel& model) {
                          model.programRequest.set(pending);
                          Recorder recorder(model.programRequest);
                          ProgramRequest again = pending;
                          // Only the id changes, and that alone makes the request a different
                          // value: the first write is told, the second equals what is now held and
                          // isn't, so the count is 1.
                          again.id = Uuid::random();
                          model.programRequest.set(again);
                          model.programRequest.set(again);
                          return recorder.count;
                        },
                        1},
        ObservationCase{"equalBuildRun",
                        [](WorkspaceModel& model) {
                          model.lastRun.set(run);
                          Recorder recorder(model.lastRun);
                          // A separate copy with the same id and report: equality goes by value,
                          // so the write is silent.
                          model.lastRun.set(BuildRun(run));
                          return recorder.count;
                        },
                        0},
        ObservationCase{"documentIdenticalValue",
                        [](WorkspaceModel& model) {
                          Recorder recorder(model.document);
                          model.document.set(std::nullopt);
                          model.document.set(std::nullopt);
                          return recorder.count;
                        },
                        2},
        ObservationCase{"schematicImportNoneOverNone",
                        [](WorkspaceModel& model) {
                          Recorder recorder(model.schematics().schematicImport);
                          model.schematics().schematicImport.set(std::nullopt);
                          return recorder.count;
                        },
                        1},
        ObservationCase{"sweepAppendInPlace",
                        [](WorkspaceModel& model) {
                          model.builds().sweepProgress.set(SweepProgress{.parallel = 2});
                          Recorder recorder(model.builds().sweepProgress);
                          // The closure dereferences the optional, so a progress value has to be
                          // set first. Two appends inside one modify count as one write: 1 is
                          // expected, not 2.
                          model.builds().sweepProgress.modify([](auto& progress) {
                            progress->finished.push_back({});
                            progress->finished.push_back({});
                          });
                          return recorder.count;
                        },
                        1},
        ObservationCase{"presetEqualThenNew",
                        [](WorkspaceModel& model) {
                          model.files().newFilePreset.set(preset);
                          Recorder recorder(model.files().newFilePreset);
                          model.files().newFilePreset.set(preset);
                          // The kind is the same as before, yet this write is told: presets built
                          // separately aren't equal, while the copy written just before is.
                          model.files().newFilePreset.set(NewFilePreset{.kind = NewSourceFile::Kind::verilogModule});
                          return recorder.count;
                        },
                        1},
        ObservationCase{"otherFieldNotTold",
                        [](WorkspaceModel& model) {
                          Recorder recorder(model.isBuilding);
                          model.isSimulating.set(true);
                          model.buildTask = TaskHandle::start();
                          return recorder.count;
                        },
                        0},
        ObservationCase{"endOfBuildAlreadyReset",
                        [](WorkspaceModel& model) {
                          Recorder building(model.isBuilding);
                          Recorder phase(model.buildPhase);
                          model.isBuilding.set(false);
                          model.buildPhase.set(std::nullopt);
                          // Neither count can go below zero, so a sum of 0 proves both fields
                          // silent.
                          return building.count + phase.count;
                        },
                        0}),
    [](const auto& info) { return info.param.name; });

TEST(WorkspaceObservation, SubscriptionsEndWithTheirHandleAndOutliveTheModel) {
  test::WorkspaceFixture fixture;
  int count = 0;
  auto subscription = fixture.model->isConsoleVisible.observe([&] { ++count; });
  fixture.model->isConsoleVisible.set(true);
  subscription.reset();
  // A real change from true to false, which would raise the count to 2 if the reset handle still
  // listened.
  fixture.model->isConsoleVisible.set(false);
  EXPECT_EQ(count, 1);
  auto late = fixture.model->isConsoleVisible.observe([&] { ++count; });
  fixture.model.reset();
  late.reset();  // the field is gone: nothing to do, nothing to crash
}

}  // namespace
}  // namespace quarnel
