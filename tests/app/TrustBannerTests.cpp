#include "window/TrustBanner.hpp"

#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextBrowser>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct TrustBannerTest : testing::Test {
  test::TempFolder folder;
  SettingsStore store{folder.path() / "settings.json"};
  std::shared_ptr<WorkspaceModel> model;

  void open(const std::string& flow) {
    folder.write("p/p.quarnel", R"({"schema":1,"name":"P","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                                R"("flow":)" + flow + "}");
    WorkspaceModel::Services services;
    services.trustStore = &store;
    model = WorkspaceModel::create(folder.path() / "p", QtMainExecutor::shared(), std::move(services));
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
  }
  void TearDown() override {
    if (model) model->close();
  }
};

TEST_F(TrustBannerTest, ListsEverySettingInFullAndGoesOnceTrusted) {
  const std::string longScript(600, 'x');
  open(R"({"nextpnr":{"extraArgs":["--pre-pack",")" + longScript + R"(.py"]},"yosys":{"extraArgs":["-blif","+/x"]}})");
  TrustBanner banner(*model);
  ASSERT_FALSE(banner.isHidden());
  const auto text = banner.text();
  EXPECT_TRUE(text.contains("Synthesis arguments (yosys)")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString("--pre-pack " + longScript + ".py"))) << "in full";
  EXPECT_TRUE(banner.findChild<QTextBrowser*>("trustSettings")->maximumHeight() < 200) << "long lists scroll";

  // Kept restricted, it folds to its headline; Build still refuses.
  banner.keepRestrictedButton()->click();
  EXPECT_TRUE(banner.isFolded());
  EXPECT_FALSE(banner.isHidden());
  EXPECT_FALSE(banner.trustButton()->isVisibleTo(&banner));
  EXPECT_FALSE(model->builds().build());
  banner.reviewButton()->click();
  EXPECT_FALSE(banner.isFolded());

  banner.trustButton()->click();
  EXPECT_TRUE(banner.isHidden());
  EXPECT_FALSE(model->isRestricted());
}

TEST_F(TrustBannerTest, AProjectThatNeedsNoTrustShowsNone) {
  open(R"({"nextpnr":{"extraArgs":["--seed","3","--freq","12"]},"yosys":{"extraArgs":["-abc9"]}})");
  TrustBanner banner(*model);
  EXPECT_TRUE(banner.isHidden());
  EXPECT_EQ(banner.text(), QString());
}

}  // namespace
}  // namespace quarnel
