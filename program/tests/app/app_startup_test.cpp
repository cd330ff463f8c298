// Start-up reads the application's settings with their defaults and limits; exit writes them.
#include <QDir>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

#include "tests/app/AppFixture.h"
#include "model/Project.h"
#include "base/StringTable.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

using AppStartup = AppFixture;

// The test writes nothing to the profile before Start, so each value checked is the one start-up
// falls back on when a key is absent.
TEST_F(AppStartup, WithoutStoredSettingsEverythingHasItsDefault) {
  ASSERT_TRUE(Start({}, /*checkRegistration=*/true));
  COtdrApp& a = *app;
  // Every report section is on by default except the marker. The streamed index names the section
  // that fails.
  for (int i = 0; i < COtdrApp::kReportSections; ++i)
    EXPECT_EQ(a.m_bReport[i], i != COtdrApp::kMarker) << i;
  EXPECT_EQ(a.m_nEventTableOptions, 0);
  EXPECT_EQ(a.m_nTraceBoxOptions, 0);
  EXPECT_EQ(a.m_nPassFailTableOptions, 0);
  EXPECT_EQ(a.m_nGridColsPerPage, 10);
  EXPECT_EQ(a.m_nMuffsPerPage, 1);
  EXPECT_EQ(a.m_nLocForParams, 0);
  EXPECT_EQ(a.m_strCustomLogo, "");
  EXPECT_EQ(a.m_nEventFindTolerance, 400);
  EXPECT_TRUE(a.m_bCheckRegistration);
  EXPECT_FALSE(a.m_bUseTraceOpenLimit);
  EXPECT_TRUE(AppContext::Get().moduleShown[0]);
  EXPECT_FALSE(a.m_bUsbActive);
  EXPECT_FALSE(a.m_bTcpActive);
  EXPECT_EQ(a.m_nComPort, 0);
  EXPECT_EQ(a.m_nConnectBaud, 19200);
  EXPECT_EQ(a.m_nTransferBaud, 57600);
  EXPECT_EQ(a.m_cParity, 'N');
  EXPECT_EQ(a.m_nDataBits, 8);
  EXPECT_EQ(a.m_nStopBits, 1);
  EXPECT_EQ(a.m_cHandshake, 'R');
  EXPECT_TRUE(a.m_bProcessFromProject);
  EXPECT_EQ(a.m_nAuxMinSpacing, 20);
  EXPECT_DOUBLE_EQ(a.m_dAuxSlopeDiff, 17.5);
  EXPECT_TRUE(a.m_bAlwaysUpdateMacroBending);
  // In a LOGFONT a negative height asks for a character height and a positive one for a cell
  // height, so the sign matters as much as the number.
  EXPECT_EQ(a.m_lfApp.lfHeight, -1638);
  EXPECT_STREQ(a.m_lfReport.lfFaceName, "Arial");
  EXPECT_EQ(a.m_lfReport.lfPitchAndFamily, 0x22);
  EXPECT_EQ(a.RecentFiles().Count(), 0);

  // The data folder exists and is recorded.
  EXPECT_TRUE(QDir(QString::fromStdString(a.m_strDataDir)).exists());
  // The program is still running here, so this key must be written during start-up and not only at
  // exit.
  EXPECT_EQ(profile().GetString("Global Settings", "DataDir", ""), a.m_strDataDir);

  // One document with its five views, one empty active project, the program's caption.
  ASSERT_NE(a.m_pDoc, nullptr);
  EXPECT_TRUE(a.m_bProjectViewExists && a.m_bGraphViewExists && a.m_bTableViewExists &&
              a.m_bMiscViewAExists && a.m_bMiscViewBExists);
  // A fatal check, because the next lines use the active project and its label.
  ASSERT_EQ(AppContext::Get().openProjects.size(), 1u);
  EXPECT_EQ(a.GetActiveProject()->label, LoadStr(IDS_DEFAULT_PROJECT));
  // The expected title is put together from the string table, so a changed text there does not
  // break the test, but a changed bracket or dash does.
  EXPECT_EQ(a.m_pDoc->GetTitle().toStdString(), "[" + LoadStr(IDS_DEFAULT_PROJECT) + "] - " + LoadStr(130));
  // Only the beginning is compared; what follows the bracket is left open.
  EXPECT_TRUE(a.MainFrame()->windowTitle().startsWith(QString::fromStdString(LoadStr(IDS_APP_CAPTION)) + " - ["));
  // Nothing is associated yet: the start-up test asked.
  EXPECT_GE(dismisser->dismissed, 1);
  EXPECT_TRUE(dismisser->titles.contains("Associações do arquivo"));
}

// Each value is stored as text, numbers included, and start-up has to convert it. Valid values
// must arrive unchanged and values outside their range must give way to the default, not to the
// nearest limit: 3 muffs per page become 1, not 2.
TEST_F(AppStartup, StoredValuesAreReadAndOutOfRangeOnesReplaced) {
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
  } stored[] = {
      {"Printer", "Grid Cols Per Page", "0"},   {"Printer", "Muffs Per Page", "3"},
      {"Printer", "Event Table Options", "-1"}, {"Printer", "Trace Box Options", "2"},
      {"Printer", "PassFail Table Options", "3"}, {"Printer", "Marker", "1"},
      {"Printer", "Logo", "0"},                 {"Printer", "Custom Logo", "/x/logo.bmp"},
      {"Printer", "LocForParams", "1"},         {"Global Settings", "EventFindTolerance", "250"},
      {"Serial", "COM Port", "3"},              {"Serial", "Connect Baud", "9600"},
      {"Serial", "Parity", "Even"},             {"Serial", "Handshake", "N"},
      {"USB", "Active", "1"},                   {"TCPIP", "Active", "2"},
      {"TCPIP", "ActiveHostName", "10.0.0.7"},  {"TCPIP", "ActiveHostPort", "5025"},
      {"TCPIP", "HostName3", "otdr-3"},         {"Modules\\OTDR", "Active", "0"},
      {"Aux. Markers", "Min. Spacing (Sample Pts.)", "12"}, {"Aux. Markers", "Rel. Slope Diff. (%)", "5.25"},
      {"File", "UseTraceOpenLimit", "1"},       {"ProcessMultiple", "ProcessFromProject", "0"},
      {"Mainframe", "Rect", "0010 0020 0800 0600"}, {"Recent File List", "File1", "/x/a.sor"},
  };
  // The settings are read inside Start, so a value written after it would not reach the fields
  // checked below.
  for (const Case& c : stored) profile().WriteString(c.section, c.key, c.stored);
  ASSERT_TRUE(Start());
  COtdrApp& a = *app;
  // The stored 0 is below the range and gives the default of 10.
  EXPECT_EQ(a.m_nGridColsPerPage, 10);
  EXPECT_EQ(a.m_nMuffsPerPage, 1);
  EXPECT_EQ(a.m_nEventTableOptions, 0);
  // 2 is a legal choice for the trace box, while the 3 stored for the pass/fail table is not and
  // falls back to 0.
  EXPECT_EQ(a.m_nTraceBoxOptions, 2);
  EXPECT_EQ(a.m_nPassFailTableOptions, 0);
  EXPECT_FALSE(a.m_bReport[COtdrApp::kMarker]);  // off in every run
  EXPECT_FALSE(a.m_bReport[COtdrApp::kLogo]);
  EXPECT_EQ(a.m_strCustomLogo, "/x/logo.bmp");
  EXPECT_EQ(a.m_nLocForParams, 1);
  EXPECT_EQ(a.m_nEventFindTolerance, 250);
  EXPECT_EQ(a.m_nComPort, 3);
  EXPECT_EQ(a.m_nConnectBaud, 9600);
  // The field holds one character, so of the stored word "Even" only the first letter remains.
  EXPECT_EQ(a.m_cParity, 'E');
  EXPECT_EQ(a.m_cHandshake, 'N');
  EXPECT_TRUE(a.m_bUsbActive);
  EXPECT_FALSE(a.m_bTcpActive);  // only 1 switches it on
  EXPECT_EQ(a.m_strHostNames[0], "10.0.0.7");  // an empty first entry takes the active host
  EXPECT_EQ(a.m_strHostPorts[0], "5025");
  // The number in the key is the index in the array: HostName3 fills entry 3, and the entries
  // between may stay empty.
  EXPECT_EQ(a.m_strHostNames[3], "otdr-3");
  EXPECT_FALSE(AppContext::Get().moduleShown[0]);
  EXPECT_EQ(a.m_nAuxMinSpacing, 12);
  EXPECT_DOUBLE_EQ(a.m_dAuxSlopeDiff, 5.25);
  EXPECT_TRUE(a.m_bUseTraceOpenLimit);
  EXPECT_FALSE(a.m_bProcessFromProject);
  EXPECT_EQ(a.RecentFiles()[0], "/x/a.sor");
  // For a maximised window normalGeometry gives the restored rectangle; geometry stands in when
  // that one is not valid.
  const QRect g = a.MainFrame()->normalGeometry().isValid() ? a.MainFrame()->normalGeometry()
                                                             : a.MainFrame()->geometry();
  // The stored numbers are left, top, right and bottom, with right and bottom just outside the
  // window. QRect built from two points includes both corners, hence 799 and 599: the width is 800
  // - 10 = 790 and the height 600 - 20 = 580.
  EXPECT_EQ(g, QRect(QPoint(10, 20), QPoint(799, 599)));
  // Unlike the first test, this one does not ask for the registration check, and no dialog may
  // come up.
  EXPECT_EQ(dismisser->dismissed, 0);
}

// Complements the table above with values near the limits. The 2 muffs accepted here and the 3
// replaced there fix the upper limit at 2; 16 grid columns are too many and give 10 again.
TEST_F(AppStartup, MoreLimits) {
  profile().WriteInt("Printer", "Grid Cols Per Page", 16);
  profile().WriteInt("Printer", "Muffs Per Page", 2);
  profile().WriteInt("Printer", "Event Table Options", 2);
  profile().WriteInt("Mainframe", "Toolbar", 0);
  profile().WriteInt("Mainframe", "Statusbar", 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_nGridColsPerPage, 10);
  EXPECT_EQ(app->m_nMuffsPerPage, 2);
  EXPECT_EQ(app->m_nEventTableOptions, 2);
  EXPECT_FALSE(app->MainFrame()->MainToolBar()->isVisible());
  EXPECT_FALSE(app->MainFrame()->statusBar()->isVisible());
}

// Changes the fields in memory, ends the program and then reads the store, so a key has the
// expected value only if exit wrote it or left it alone.
TEST_F(AppStartup, ExitWritesTheSettings) {
  // Stored before Start so that there is an older value which the emptied entry 1 could wrongly
  // overwrite.
  profile().WriteString("TCPIP", "HostName1", "kept");
  ASSERT_TRUE(Start());
  COtdrApp& a = *app;
  // Start-up ignores a stored marker setting, yet exit still writes the current one.
  a.m_bReport[COtdrApp::kMarker] = true;
  a.m_nGridColsPerPage = 12;
  a.m_strCustomLogo = "/l.bmp";
  a.m_strHostNames[1] = "";  // an emptied entry leaves the stored one
  a.m_strHostNames[2] = "novo";
  a.m_strActiveHost = "h";
  // A zero character stands for no parity set and must come out as "N", while the handshake 'X'
  // below is written as it is, without a check.
  a.m_cParity = '\0';
  a.m_cHandshake = 'X';
  a.m_nTransferBaud = 115200;
  a.m_bTcpActive = true;
  a.m_bUseTraceOpenLimit = true;
  a.m_bCheckRegistration = false;
  // The length unit is kept by the document, not by the application object, but is stored with the
  // global settings.
  a.m_pDoc->SetLengthUnit(2);
  a.m_pDoc->m_bJumpToEvent = true;
  a.RecentFiles().Add("/x/b.sor");
  // Closing the frame, handling the pending events and stopping the program must all be done
  // before the store is read. The reference to the application is not used after that.
  a.MainFrame()->close();
  Pump();
  Stop();

  Profile& p = profile();
  // The fallback of -1 differs from every number expected here, so a key that was not written
  // fails the check instead of passing by chance.
  EXPECT_EQ(p.GetInt("Printer", "Marker", -1), 1);
  EXPECT_EQ(p.GetInt("Printer", "Logo", -1), 1);
  EXPECT_EQ(p.GetInt("Printer", "Grid Cols Per Page", -1), 12);
  EXPECT_EQ(p.GetString("Printer", "Custom Logo", "?"), "/l.bmp");
  EXPECT_EQ(p.GetString("Printer", "FontName", "?"), "Arial");
  EXPECT_FALSE(p.GetString("Printer", "FontSettings", "").empty());
  EXPECT_EQ(p.GetInt("Global Settings", "EventFindTolerance", -1), 400);
  EXPECT_FALSE(p.GetString("Global Settings", "Current Directory", "").empty());
  EXPECT_EQ(p.GetString("TCPIP", "HostName1", ""), "kept");
  EXPECT_EQ(p.GetString("TCPIP", "HostName2", ""), "novo");
  EXPECT_EQ(p.GetString("TCPIP", "ActiveHostName", ""), "h");
  EXPECT_EQ(p.GetInt("TCPIP", "Active", -1), 1);
  EXPECT_EQ(p.GetInt("USB", "Active", -1), 0);
  EXPECT_EQ(p.GetString("Serial", "Parity", ""), "N");
  EXPECT_EQ(p.GetString("Serial", "Handshake", ""), "X");
  EXPECT_EQ(p.GetString("Serial", "Connect Baud", ""), "19200");
  EXPECT_EQ(p.GetString("Serial", "Transfer Baud", ""), "115200");
  EXPECT_EQ(p.GetInt("Serial", "Data", -1), 8);
  EXPECT_EQ(p.GetInt("Serial", "Stop", -1), 1);
  EXPECT_EQ(p.GetInt("Serial", "COM Port", -1), 0);
  EXPECT_EQ(p.GetInt("File", "UseTraceOpenLimit", -1), 1);
  EXPECT_EQ(p.GetInt("File", "Check Registration", -1), 0);
  EXPECT_EQ(p.GetInt("ProcessMultiple", "ProcessFromProject", -1), 1);
  EXPECT_EQ(p.GetInt("Modules\\OTDR", "Active", -1), 1);
  EXPECT_EQ(p.GetInt("Global Settings", "LengthUnits", -1), 2);
  EXPECT_EQ(p.GetInt("Global Settings", "AutoZoom", -1), 1);
  EXPECT_EQ(p.GetString("Recent File List", "File1", ""), "/x/b.sor");
  // An absent binary value comes back as nullopt; only the presence of the layout is tested, not
  // its bytes.
  EXPECT_FALSE(p.GetBinary("Toolbars\\ToolbarState", "Layout") == std::nullopt);
}

// CheckBarState applies the saved layout as a whole or not at all. The process bar serves as the
// probe: the layout is saved with it at the bottom, and its area afterwards shows whether that
// layout was applied.
TEST_F(AppStartup, ASavedBarLayoutIsAppliedOnlyWhenEveryBarItNamesExists) {
  ASSERT_TRUE(Start());
  CMainFrame* main = app->Frame();
  // Qt hides a tool bar when it is removed, and adding it again does not show it, so each move
  // needs the show call.
  main->removeToolBar(main->ProcessBar());
  main->addToolBar(Qt::BottomToolBarArea, main->ProcessBar());
  main->ProcessBar()->show();
  main->SaveBarState();
  EXPECT_TRUE(main->CheckBarState());
  EXPECT_EQ(main->toolBarArea(main->ProcessBar()), Qt::BottomToolBarArea);

  // The saved layout stays as it was; only the list of bars changes, now naming 4444, for which
  // the window has no bar.
  profile().WriteString("Toolbars\\ToolbarState", "Bars", "59392,33007,4444");
  main->removeToolBar(main->ProcessBar());
  main->addToolBar(Qt::TopToolBarArea, main->ProcessBar());
  main->ProcessBar()->show();
  EXPECT_FALSE(main->CheckBarState());
  // Had the layout been applied in spite of the unknown bar, the process bar would be back at the
  // bottom.
  EXPECT_EQ(main->toolBarArea(main->ProcessBar()), Qt::TopToolBarArea);
}
