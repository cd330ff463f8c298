// The title tip on a plain owner window: the delay, the size of its text, following the
// pointer inside the cell, and the key presses and clicks it passes on.
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <memory>

#include "tests/frame/FrameFixture.h"
#include "widgets/TitleTip.h"

using namespace kalviro;

namespace {

class Owner : public QWidget {
 public:
  int keys = 0, presses = 0;
  QPoint lastPress;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    lastPress = e->position().toPoint();
  }
};

} // namespace

class TitleTipTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    owner_ = std::make_unique<Owner>();
    tip_ = std::make_unique<CTitleTip>();
    owner_->setGeometry(100, 100, 400, 300);
    owner_->setFocusPolicy(Qt::StrongFocus);
    owner_->show();
    owner_->activateWindow();
    owner_->setFocus();
    Pump(20);
    ASSERT_TRUE(tip_->Create(owner_.get()));
    cell_ = QRect(150, 150, 80, 20);
  }
  void TearDown() override {
    tip_.reset();
    owner_.reset();
    FrameFixture::TearDown();
  }
  // Made once the application exists.
  std::unique_ptr<Owner> owner_;
  std::unique_ptr<CTitleTip> tip_;
  QRect cell_;
};

TEST_F(TitleTipTest, ShownAfterDelayOnlyWhilePointerStays) {
  // The pointer leaves the cell before the delay ends: no tip.
  QCursor::setPos(160, 155);
  tip_->Show(cell_, 160, 155, "text");
  EXPECT_TRUE(tip_->Waiting());
  QCursor::setPos(10, 10);
  Pump(CTitleTip::kDelayMs + 100);
  EXPECT_FALSE(tip_->isVisible());
  EXPECT_FALSE(tip_->Waiting());

  // It stays: the tip comes, 10 pixels right of and below the point.
  QCursor::setPos(160, 155);
  tip_->Show(cell_, 160, 155, "text");
  Pump(CTitleTip::kDelayMs + 100);
  ASSERT_TRUE(tip_->isVisible());
  EXPECT_EQ(tip_->pos(), QPoint(170, 165));
  SavePicture(tip_.get(), "title_tip");
}

TEST_F(TitleTipTest, SizeOfTheText) {
  const QFontMetrics fm(owner_->font());
  struct Case {
    QString text;
    QSize size;
  };
  const QString wide = "a much wider second line";
  const Case cases[] = {
      {"one line", QSize(fm.horizontalAdvance("one line"), fm.height())},
      {"two\n" + wide, QSize(fm.horizontalAdvance(wide), 2 * fm.height())},
      {"", QSize(0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(tip_->GetTextSize(c.text), c.size) << c.text.toStdString();

  // Shown at once when already visible; an empty text stands at horizontal position 10.
  QCursor::setPos(160, 155);
  tip_->Show(cell_, 160, 155, "two\n" + wide);
  Pump(CTitleTip::kDelayMs + 100);
  ASSERT_TRUE(tip_->isVisible());
  EXPECT_EQ(tip_->size(), cases[1].size + QSize(10, 10));
  tip_->Show(cell_, 160, 155, "");
  EXPECT_TRUE(tip_->isVisible());
  EXPECT_EQ(tip_->ShownText(), "");
  EXPECT_EQ(tip_->geometry().topLeft(), QPoint(10, 165));
}

TEST_F(TitleTipTest, FollowsThePointerAndPassesInputOn) {
  QCursor::setPos(160, 155);
  tip_->Show(cell_, 160, 155, "text");
  Pump(CTitleTip::kDelayMs + 100);
  ASSERT_TRUE(tip_->isVisible());
  // A move inside the cell moves the tip along.
  QMouseEvent move(QEvent::MouseMove, QPointF(tip_->mapFromGlobal(QPoint(180, 160))), QPointF(180, 160),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tip_.get(), &move);
  EXPECT_EQ(tip_->pos(), QPoint(190, 170));
  EXPECT_EQ(CTitleTip::LastPoint(), QPoint(180, 160));

  // A key press hides it and reaches the owner.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(tip_.get(), &key);
  EXPECT_FALSE(tip_->isVisible());
  EXPECT_EQ(owner_->keys, 1);

  // A click on the tip hides it and reaches the window beneath as a click there.
  QCursor::setPos(160, 155);
  tip_->Show(cell_, 160, 155, "text");
  Pump(CTitleTip::kDelayMs + 100);
  ASSERT_TRUE(tip_->isVisible());
  const QPoint global = tip_->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(tip_->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tip_.get(), &press);
  EXPECT_FALSE(tip_->isVisible());
  EXPECT_EQ(owner_->presses, 1);
  EXPECT_EQ(owner_->lastPress, owner_->mapFromGlobal(global));

  // Moving out of the cell hides it.
  tip_->Show(cell_, 160, 155, "text");
  Pump(CTitleTip::kDelayMs + 100);
  ASSERT_TRUE(tip_->isVisible());
  QMouseEvent out(QEvent::MouseMove, QPointF(tip_->mapFromGlobal(QPoint(300, 300))), QPointF(300, 300), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tip_.get(), &out);
  EXPECT_FALSE(tip_->isVisible());
}
