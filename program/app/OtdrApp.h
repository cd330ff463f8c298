// The application object: start-up and exit with the program's settings, the single-instance
// test, the open projects and the current trace with the recent lists, and the application's
// commands. The shared model state (open projects, active project, current trace, module
// flags, trace colours) lives in AppContext, the state the features read in AppServices,
// which this object implements with the windows.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "model/KLFile.h"
#include "model/EventsNotLoaded.h"
#include "services/AppServices.h"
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

class COtdrApp : public otdr::ui::CommandTarget, public AppServices {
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
  CProject* GetActiveProject() const override;
  CProject* SetActiveProject(CProject* project) override;
  bool OpenProject(const std::string& path);
  bool CloseProject(CProject* project) override;
  CKLFile* GetCurrentTrace() const override;
  CKLFile* SetCurrentTrace(CKLFile* file) override;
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

  ProjectViewOps* ProjectView() const override;
  // The application's own main frame and document.
  CMainFrame* Frame() const;
  COtdrDoc* Document() const;

  // Runs after the main window has closed (the program's loop ends there).
  std::function<void()> onMainWindowClosed;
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

  otdr::ui::RecentFileList m_RecentProjects;
  otdr::ui::RecentFileList m_RecentFiles;

 private:
  void WriteSettings();
  void WriteConnectionSettings() override;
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
    ChecksumQuestionScope oneChecksumQuestion_;  // one question for the whole open
    EventsNotLoadedNotice notLoaded_;  // one message for all files of the open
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
