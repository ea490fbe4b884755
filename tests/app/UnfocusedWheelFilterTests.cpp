// The wheel over a picker, spin box or slider that isn't focused scrolls
// the form that holds it and leaves the value; once clicked into, the
// setting takes the wheel. The filter is the application's, installed by
// the test environment as by the launch.

#include "support/UnfocusedWheelFilter.hpp"

#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace quarnel {
namespace {

struct WheelForm {
  QScrollArea area;
  QLineEdit* name = new QLineEdit;
  QComboBox* picker = new QComboBox;
  QSpinBox* spin = new QSpinBox;
  QSlider* slider = new QSlider(Qt::Horizontal);

  WheelForm() {
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    picker->addItems({"Ask Every Time", "Allow, with a Checkpoint", "Allow"});
    spin->setRange(0, 10);
    spin->setValue(5);
    slider->setRange(0, 100);
    slider->setValue(50);
    for (QWidget* row : std::initializer_list<QWidget*>{name, picker, spin, slider}) rows->addWidget(row);
    rows->addSpacing(1000);
    area.setWidget(form);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    QApplication::setActiveWindow(&area);
  }

  void wheel(QWidget* over) {
    const QPointF inside(4, 4);
    QWheelEvent event(inside, over->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &event);
  }
  int scrolled() const { return area.verticalScrollBar()->value(); }
};

TEST(UnfocusedWheelFilter, TheWheelScrollsPastAnUnfocusedSettingAndChangesAFocusedOne) {
  WheelForm form;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.area));
  struct Setting {
    const char* name;
    QWidget* widget;
    std::function<int()> value;
  };
  const Setting settings[] = {
      {"picker", form.picker, [&] { return form.picker->currentIndex(); }},
      {"spin box", form.spin, [&] { return form.spin->value(); }},
      {"slider", form.slider, [&] { return form.slider->value(); }},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    EXPECT_NE(setting.widget->focusPolicy(), Qt::WheelFocus) << "the wheel gives it no focus";
    form.area.verticalScrollBar()->setValue(0);
    form.name->setFocus();
    ASSERT_TRUE(waitFor([&] { return form.name->hasFocus(); }));
    const int before = setting.value();
    form.wheel(setting.widget);
    EXPECT_EQ(setting.value(), before);
    EXPECT_GT(form.scrolled(), 0) << "the form scrolls instead";

    form.area.verticalScrollBar()->setValue(0);
    setting.widget->setFocus();
    ASSERT_TRUE(waitFor([&] { return setting.widget->hasFocus(); }));
    form.wheel(setting.widget);
    EXPECT_NE(setting.value(), before);
    EXPECT_EQ(form.scrolled(), 0);
  }
  // The scroll bar is no setting: it keeps the wheel.
  form.name->setFocus();
  form.area.verticalScrollBar()->setValue(0);
  form.wheel(form.area.verticalScrollBar());
  EXPECT_GT(form.scrolled(), 0);
}

}  // namespace
}  // namespace quarnel
