// The shared library as a host sees it: creation by class identifier and calls by name.
#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "sweeplot/control_registry.h"
#include "sweeplot/sweeplot_ctrl.h"
#include "sweeplot/sweeplot_proppage.h"

namespace {
QApplication* App() {
  // QApplication keeps references to argc and argv, so they are static and live as long as the
  // application object, which is created once and shared by the tests.
  static int argc = 1;
  static char name[] = "sweeplot_library_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  // Must follow the construction, because on Unix QApplication sets the locale from the
  // environment; a decimal comma there would alter how numbers are parsed and printed.
  std::setlocale(LC_NUMERIC, "C");
  return app;
}
}  // namespace

TEST(SweeplotLibrary, ControlsAreCreatedFromTheirClassIdentifiers) {
  App();
  using otdr::controls::CreateControl;
  // The identifier works as the macro gives it, as bare lower-case text and as a program name;
  // each must yield the same control class.
  for (const char* name : {SWEEPLOT_CLSID, "6d3c1f80-2b4e-4a19-9c57-0e8b71a4d2f3", SWEEPLOT_PROGID}) {
    std::unique_ptr<QWidget> w(CreateControl(QString::fromLatin1(name)));
    EXPECT_NE(qobject_cast<CSweeplotCtrl*>(w.get()), nullptr) << name;
  }
  std::unique_ptr<QWidget> page(CreateControl(QStringLiteral(SWEEPLOT_PROPPAGE_PROGID)));
  EXPECT_NE(qobject_cast<CSweeplotPropPage*>(page.get()), nullptr);
  EXPECT_EQ(CreateControl(QStringLiteral("Evtabula.EvtabulaCtrl.1")), nullptr);
  // Unregistering makes creation return null, and a second attempt reports an error code.
  // Registering again restores the state, since the registry is shared by the process and the next
  // test creates the control from it.
  EXPECT_EQ(SweeplotUnregisterServer(), 0);
  EXPECT_EQ(CreateControl(QStringLiteral(SWEEPLOT_PROGID)), nullptr);
  EXPECT_EQ(SweeplotUnregisterServer(), int32_t(0x80040201u));
  EXPECT_EQ(SweeplotRegisterServer(), 0);
  EXPECT_TRUE(otdr::controls::IsControlRegistered(QStringLiteral(SWEEPLOT_CLSID)));
}

TEST(SweeplotLibrary, HostCallsMembersByTheirDispatchNames) {
  App();
  std::unique_ptr<QWidget> w(otdr::controls::CreateControl(QStringLiteral(SWEEPLOT_PROGID)));
  ASSERT_NE(w, nullptr);
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/noyes-ofl280-1550.sor";
  if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "test file absent: " << path;
  // Starts at a value the call does not return on success, so the 0 below proves that the result
  // came back.
  int16_t added = -99;
  // Qt matches invoked methods by argument type names, so int16_t and QString here have to agree
  // with the declared signature.
  ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), SweeplotMemberByDispId(DISPID_SWP_ADDTRACE),
                                        Q_RETURN_ARG(int16_t, added),
                                        Q_ARG(QString, QString::fromStdString(path))));
  EXPECT_EQ(added, 0);
  int16_t count = 0;
  QMetaObject::invokeMethod(w.get(), SweeplotMemberByDispId(DISPID_SWP_GETTRACECOUNT), Q_RETURN_ARG(int16_t, count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(w->setProperty(SweeplotMemberByDispId(DISPID_SWP_LENGTHUNITS), QVariant::fromValue<short>(2)));
  // Written through the dispatch id and read by literal name, which ties that id to this property.
  EXPECT_EQ(w->property("LengthUnits").toInt(), 2);
}
