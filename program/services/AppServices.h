// The running application as the feature folders see it: its settings and state (display
// preferences, instrument link, report layout, the views that exist) and the services of the
// open projects, the current trace, the main window, the document and the project view. The
// application object implements it, so no feature names the application's own classes.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "model/AppContext.h"
#include "widgets/LogFont.h"
#include "otdr/ui/messages.h"

class QWidget;

namespace kalviro {

class CKLFile;
class CProject;
class CViewBase;
class DocumentState;
class MainWindow;
class ProjectViewOps;

class AppServices : public AppHooks {
 public:
  static AppServices* Get();  // the one object, null when none exists

  // Open projects and the current trace.
  virtual CProject* GetActiveProject() const = 0;
  virtual CProject* SetActiveProject(CProject* project) = 0;
  virtual bool CloseProject(CProject* project) = 0;
  virtual CKLFile* GetCurrentTrace() const = 0;
  virtual CKLFile* SetCurrentTrace(CKLFile* file) = 0;

  MainWindow* MainFrame() const { return m_pMainWnd; }
  DocumentState* Doc() const { return m_pDoc; }
  virtual ProjectViewOps* ProjectView() const = 0;

  // Stores the connection settings in the profile at once (a connection the user confirmed
  // outlives a program that ends without its exit).
  virtual void WriteConnectionSettings() {}

  // The communication-busy state (wait cursor and input lock of the main window).
  void SetCommBusy(bool busy);
  // The link watchdog skips its check while an instrument dialog runs.
  void SuspendLinkCheck() { m_bLinkCheckSuspended = true; }
  void ResumeLinkCheck() { m_bLinkCheckSuspended = false; }
  // Keeps the link watchdog quiet while it lives (a dialog that holds the line).
  struct LinkCheckPause {
    LinkCheckPause() {
      if (AppServices* app = Get()) app->SuspendLinkCheck();
    }
    ~LinkCheckPause() {
      if (AppServices* app = Get()) app->ResumeLinkCheck();
    }
    LinkCheckPause(const LinkCheckPause&) = delete;
    LinkCheckPause& operator=(const LinkCheckPause&) = delete;
  };

  DocumentState* m_pDoc = nullptr;  // set by the document while it exists
  MainWindow* m_pMainWnd = nullptr;

  // Views (set by the views themselves while they exist).
  CViewBase* m_pProjectView = nullptr;
  CViewBase* m_pGraphView = nullptr;
  CViewBase* m_pTabView = nullptr;
  CViewBase* m_pMiscViewA = nullptr;
  CViewBase* m_pMiscViewB = nullptr;
  bool m_bProjectViewExists = false, m_bGraphViewExists = false, m_bTableViewExists = false,
       m_bMiscViewAExists = false, m_bMiscViewBExists = false;
  bool m_bMiscViewARequested = false, m_bMiscViewBRequested = false;
  otdr::ui::Hwnd m_hGraphPlotPage = 0;
  otdr::ui::Hwnd m_hEventTablePage = 0;

  bool m_bCheckRegistration = true;
  std::string m_strDataDir;
  int32_t m_nEventFindTolerance = 400;

  // Display preferences (the preference pages and the graph view keep them).
  bool m_bGrid = false, m_bDottedTrace = false, m_bEventBar = false;
  bool m_bZoomFromFile = false, m_bKeepZoom = false;
  bool m_bUseTraceOpenLimit = false;
  bool m_bShowAllEventTables = false;
  int32_t m_nCurrentTraceThickness = 0;
  bool m_bEventNumbering = true;

  // Instrument connection state and settings.
  bool m_bConnected = false, m_bDisconnecting = false, m_bConnecting = false;
  bool m_bLinkCheckRunning = false, m_bLinkLostReported = false, m_bLinkCheckSuspended = false;
  uint32_t m_nUsbVendorId = 0x1D50, m_nUsbProductId = 0x6109;
  int32_t m_nComPort = 0;
  // A serial device (a USB adapter) that the port COM<index + 1> stands for; empty: the
  // port's own device.
  std::string m_strSerialDevice;
  int32_t m_nConnectBaud = 19200, m_nTransferBaud = 57600;
  char m_cParity = 'N';
  int32_t m_nDataBits = 8, m_nStopBits = 1;
  char m_cHandshake = 'R';
  bool m_bTcpActive = false, m_bUsbActive = false;
  std::array<std::string, 5> m_strHostNames, m_strHostPorts;
  std::string m_strActiveHost, m_strActivePort;
  bool m_bMeasuring = false, m_bStatusPolling = false;
  bool m_bLinkOk = false, m_bRealTimeCapable = false;
  bool m_bCommBusy = false;
  bool m_bModalSettingsDlg = false;

  // Reports.
  enum ReportSection { kLogo, kProjectInformation, kParameter, kTrace, kMarker, kEventTable,
                       kPassFailTable, kEventGrid, kPassFailGrid, kMicroBendingGrid,
                       kTechniciansSummary, kReportSections };
  std::array<bool, kReportSections> m_bReport{};
  std::string m_strCustomLogo;
  int32_t m_nTraceBoxOptions = 0, m_nEventTableOptions = 0, m_nPassFailTableOptions = 0,
          m_nGridColsPerPage = 10, m_nMuffsPerPage = 1, m_nLocForParams = 0;
  bool m_bPrintingSeveral = false, m_bAbortPrinting = false, m_bPrintSeveralMode = false;
  LogFont m_lfReport;
  LogFont m_lfApp;

  bool m_bSecondInstance = false;
  uint32_t m_dwStartTick = 0;
  bool m_bBrowseMode = false;
  int32_t m_bTraceBrowserOpen = 0;
  int32_t m_bProcessingWizardOpen = 0;
  bool m_bProcessFromProject = true;

  // Micro-bending grid and duplicates page.
  bool m_bAlwaysUpdateMacroBending = true;
  bool m_bMacroBendingUpdate = false;
  bool m_bMacroBendingOutdated = false;
  bool m_bDuplicatesFound = false;
  int32_t m_nViewLayout = 0;

  double m_dAuxSlopeDiff = 17.5;
  int32_t m_nAuxMinSpacing = 20;

 protected:
  AppServices();
  ~AppServices() override;
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;
};

} // namespace kalviro
