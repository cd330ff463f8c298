// The wrappers of the two controls: calls without a window, the control created by its class
// identifier, handles lent by value and by pointer.
#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>

#include <ondrix.h>

#include "tests/app/AppFixture.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"

using namespace kalviro;

namespace {

std::string NoyesTrace() {
  const QString path = QString(OTDR_TESTDATA_DIR) + "/sor/noyes-ofl280-1550.sor";
  return QFile::exists(path) ? path.toStdString() : std::string();
}

} // namespace

TEST(ViewsWrappers, WithoutWindowTheMembersAnswerNeutrally) {
  TestApp();
  CSweeplotX plot;
  EXPECT_FALSE(plot.HasWindow());
  EXPECT_EQ(plot.GetTraceCount(), 0);
  EXPECT_EQ(plot.GetCurrentTraceIndex(), -1);
  EXPECT_EQ(plot.SetOndrixPointer(-1, 1, "x"), -1);
  EXPECT_TRUE(plot.GetTraceNameByIndex(0).isEmpty());
  int32_t h = 7;
  EXPECT_EQ(plot.GetOndrixPointer(0, &h), -1);
  CEvtabulaX table;
  EXPECT_FALSE(table.HasWindow());
  EXPECT_EQ(table.GetTraceCount(), 0);
  EXPECT_EQ(table.GetCurrentTraceIndex(), -1);
  EXPECT_EQ(table.SetOndrixPointer(-1, &h, "x"), -1);
  EXPECT_EQ(table.GetEventLineCount(), 0);
}

TEST(ViewsWrappers, LentHandlesStayTheLenders) {
  TestApp();
  const std::string path = NoyesTrace();
  if (path.empty()) GTEST_SKIP() << "test trace absent in " OTDR_TESTDATA_DIR;
  int16_t err = 0;
  const OTDRHANDLE handle = OTDRInitLib(&err);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(OTDRLoadTrace(handle, path.c_str()), 0);
  QWidget host;
  host.resize(400, 300);
  CSweeplotX plot;
  CEvtabulaX table;
  ASSERT_TRUE(plot.Create(QString(), &host, QRect(0, 0, 400, 150), 4422));
  ASSERT_TRUE(table.Create(QString(), &host, QRect(0, 150, 400, 150), 4408));
  EXPECT_NE(plot.Control(), nullptr);
  EXPECT_NE(table.Control(), nullptr);

  // The plot takes the handle by value, the table reads it once through the pointer.
  EXPECT_EQ(plot.SetOndrixPointer(-1, static_cast<int32_t>(handle), QString::fromStdString(path)), 0);
  int32_t lent = static_cast<int32_t>(handle);
  EXPECT_EQ(table.SetOndrixPointer(-1, &lent, QString::fromStdString(path)), 0);
  lent = 0;
  int32_t back = 0;
  EXPECT_EQ(table.Control()->GetOndrixPointer(0, &back), 0);
  EXPECT_EQ(static_cast<OTDRHANDLE>(back), handle);
  EXPECT_EQ(plot.GetTraceCount(), 1);
  EXPECT_EQ(table.GetNumberOfEventItems(0, 1), OTDRGetNumberOfEvents(handle));

  QString length, loss;
  EXPECT_TRUE(plot.GetTotalFiberInfo(static_cast<int32_t>(handle), &length, &loss, nullptr, nullptr, nullptr));
  EXPECT_FALSE(length.trimmed().isEmpty());

  // Printing preparation can only be switched on.
  plot.SetPrepareOlePrinting();
  EXPECT_EQ(plot.Control()->GetPrepareOlePrinting(), 1);
  plot.Control()->SetPrepareOlePrinting(0);

  // Deleting the slots leaves the handle to its owner.
  plot.DeleteAllTraces();
  table.DeleteAllTraces();
  EXPECT_GT(OTDRGetNumberOfPoints(handle), 0);
  plot.DestroyWindow();
  table.DestroyWindow();
  EXPECT_FALSE(plot.HasWindow());
  EXPECT_EQ(OTDRFreeLib(handle), 0);
}
