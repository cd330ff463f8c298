// The wait dialog of instrument operations, without an instrument: a wait long enough shows
// it; the operation's end closes it, yet a window it owns (a box someone parented to it) keeps
// it alive until that window is gone.
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "instrument/ui/InstrumentWait.h"
#include "otdr/io/clock.h"
#include "otdr/ui/dialogs.h"
#include "tests/instrumentui/InstrumentUiFixture.h"

using namespace kalviro;

namespace {

class WaitDialog : public InstrumentUiTest {};

TEST_F(WaitDialog, ClosesWithTheOperationButOutlivesAWindowItOwns) {
  StartProgram();
  instrument_wait::Install();
  // An operation that waits past the dialog's threshold, as the link's waits do. Its waits go
  // on until the dialog is up: on a busy machine the idle calls of one wait can be far apart.
  otdr::io::waitMs(instrument_wait::kDialogAfterMs);
  for (int k = 0; k < 100 && !instrument_wait::Dialog(); ++k) otdr::io::waitMs(100);
  QPointer<QProgressDialog> dialog = instrument_wait::Dialog();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(otdr::ui::IsTransient(dialog));

  // The operation ends in a box that was given the dialog as its owner; the box stays up
  // longer than the end-watch needs to see the operation over.
  bool aliveWhileShown = false, hiddenWhileShown = false;
  QTimer::singleShot(300, [&] {
    aliveWhileShown = !dialog.isNull();
    hiddenWhileShown = aliveWhileShown && !dialog->isVisible();
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Ok)->click();
  });
  {
    QMessageBox box(dialog.data());
    box.setText("fim");
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
  }
  EXPECT_TRUE(aliveWhileShown);
  EXPECT_TRUE(hiddenWhileShown);
  EXPECT_EQ(instrument_wait::Dialog(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return dialog.isNull(); }, 2000));
  EXPECT_FALSE(instrument_wait::Cancelled());
}

}  // namespace
