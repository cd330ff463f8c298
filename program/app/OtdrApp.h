// The application object: start-up and exit with the program's settings, the single-instance
// test, the open projects and the current trace with the recent lists, and the application's
// commands. The shared model state (open projects, active project, current trace, module
// flags, trace colours) lives in AppContext; this object adds the windows and the settings.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "projects/AppContext.h"
#include "widgets/LogFont.h"
#include "otdr/ui/commands.h"
#include "otdr/ui/frames.h"
#include "otdr/ui/recent_files.h"

namespace otdr::ui {
class SingleInstance;
}

namespace kalviro {

class CKLFile;
class CProject;
class CMainFrame;
class COtdrDoc;
class CViewBase;
class ProjectViewOps;
class CSplashWnd;

// The class name a second copy finds the first by.
inline constexpr const char* kMainWindowClass = "OTDRKalviroIII";

class COtdrApp : public otdr::ui::CommandTarget, public AppHooks {
 public:
  COtdrApp();
  ~COtdrApp() override;
  static COtdrApp* Get();  // the one object, null when none exists

  // Start-up; false ends the program (ExitInstance is still called). args: the arguments
  // after the program name.
  bool InitInstance(const QStringList& args);
  int ExitInstance();
  // The single-instance test: true when this is the only copy, which then listens for later
  // copies. A copy of the same desktop session that runs already gets the command line before
  // this one shows anything; m_bSecondInstance is then set.
  bool ActivatePreviousInstance();

  // Opens a trace or project file; the document, or null on failure.
  COtdrDoc* OpenDocumentFile(const std::string& path);
  // A file handed over by another copy. It opens from the event loop once the hand-over has
  // been answered and no other open is under way (whose questions may be up), one file after
  // another in the order they came.
  void QueueOpen(const std::string& path);

  // Open projects and the current trace.
  CProject* FindOpenProject(const std::string& path) const;
  CProject* GetOpenProject(int index) const;
  CProject* GetActiveProject() const;
  CProject* SetActiveProject(CProject* project);
  bool OpenProject(const std::string& path);
  bool CloseProject(CProject* project);
  CKLFile* GetCurrentTrace() const;
  CKLFile* SetCurrentTrace(CKLFile* file);
  bool IsOtdrModuleShown() const;
  void OpenTraceFile(const std::string& path);
  // Asks for trace files and adds them to the active project; the last one is shown.
  void OnFileOpen();
  void OpenRecentProject(int index);
  void OpenRecentFile(int index);
  // A new empty project with its defaults, inserted into the tree and made active.
  CProject* NewEmptyProject();

  // Before the program closes: asks about modified projects and traces and saves those the
  // user keeps; false when the user cancels or a save fails.
  bool QueryCloseModified();

  // The communication-busy state (wait cursor and input lock of the main window).
  void SetCommBusy(bool busy);
  // The instrument link check: asks a connected, idle instrument whether it answers; a lost
  // link is reported once and disconnected. True while no loss has been reported.
  bool CheckInstrumentLink();
  // The link watchdog skips its check while an instrument dialog runs.
  void SuspendLinkCheck() { m_bLinkCheckSuspended = true; }
  void ResumeLinkCheck() { m_bLinkCheckSuspended = false; }
  // Keeps the link watchdog quiet while it lives (a dialog that holds the line).
  struct LinkCheckPause {
    LinkCheckPause() {
      if (COtdrApp* app = Get()) app->SuspendLinkCheck();
    }
    ~LinkCheckPause() {
      if (COtdrApp* app = Get()) app->ResumeLinkCheck();
    }
    LinkCheckPause(const LinkCheckPause&) = delete;
    LinkCheckPause& operator=(const LinkCheckPause&) = delete;
  };

  CMainFrame* MainFrame() const { return m_pMainWnd; }
  // Runs after the main window has closed (the program's loop ends there).
  std::function<void()> onMainWindowClosed;
  COtdrDoc* Doc() const { return m_pDoc; }
  ProjectViewOps* ProjectView() const;
  otdr::ui::RecentFileList& RecentProjects() { return m_RecentProjects; }
  otdr::ui::RecentFileList& RecentFiles() { return m_RecentFiles; }

  // AppHooks: the model's requests to the windows.
  void UpdateTitle() override;
  void AddRecentProject(const std::string& path) override;
  void AddRecentFile(const std::string& path) override;
  void UpdateAllViews(uint32_t hint) override;
  void RemoveFileFromViews(CKLFile* file, bool fromTable, bool fromGraph, bool refresh) override;
  void AddFileToViews(CKLFile* file, bool graph, bool table, bool refresh) override;
  bool CreateTemplateTrace(CProject* project, CKLFile* file, int count) override;
  void RedrawTreeItem(CTreeItem* item) override;
  void InvalidateTree() override;
  void SetTreeItemText(CTreeItem* item, const std::string& text) override;
  void TreeItemDestroyed(CTreeItem* item) override;

  // Document templates: the registered one and the four the application keeps.
  std::unique_ptr<otdr::ui::DocTemplate> m_pDocTemplate;
  std::unique_ptr<otdr::ui::DocTemplate> m_pProjectTemplate, m_pGraphTemplate, m_pTableTemplate,
      m_pMiscTemplate;

  COtdrDoc* m_pDoc = nullptr;  // set by the document's constructor, owned here
  CMainFrame* m_pMainWnd = nullptr;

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

  // Micro-bending grid and duplicates page (Part of the views).
  bool m_bAlwaysUpdateMacroBending = true;
  bool m_bMacroBendingUpdate = false;
  bool m_bMacroBendingOutdated = false;
  bool m_bDuplicatesFound = false;
  int32_t m_nViewLayout = 0;

  double m_dAuxSlopeDiff = 17.5;
  int32_t m_nAuxMinSpacing = 20;

  otdr::ui::RecentFileList m_RecentProjects;
  otdr::ui::RecentFileList m_RecentFiles;

 private:
  void ReadSettings();
  void WriteSettings();
  void RegisterCommands();
  void ProcessCommandLine();
  void RestorePlacement();
  void CloseSplash();

  // Counts an open under way for as long as it lives; the last to end lets queued opens run.
  class OpeningScope {
   public:
    explicit OpeningScope(COtdrApp& app) : app_(app) { ++app_.m_nOpening; }
    ~OpeningScope();
    OpeningScope(const OpeningScope&) = delete;
    OpeningScope& operator=(const OpeningScope&) = delete;

   private:
    COtdrApp& app_;
  };
  void ScheduleQueuedOpen();
  void RunQueuedOpen();

  std::deque<std::string> m_queuedOpens;
  int m_nOpening = 0;
  bool m_bQueuedOpenScheduled = false;
  QStringList m_args;
  std::unique_ptr<otdr::ui::SingleInstance> m_instance;
  std::unique_ptr<CSplashWnd> m_wndSplash;
  bool m_bSettingsRead = false;
};

} // namespace kalviro
