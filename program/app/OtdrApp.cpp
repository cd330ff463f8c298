/*
 * Runs the application from start to exit: it hands its file to a copy already running or starts
 * up, builds the window, document and first project, opens files, and stores the settings when it
 * ends. InitInstance works in a fixed order, because later steps use the names, profile, window
 * and document set up by earlier ones, and ExitInstance takes the same things down again. Opens
 * that must wait go through a queue, which the end of a running open sets going again. The
 * remaining methods pass requests from the model on to the document or the project view, and do
 * nothing while that target does not exist.
 */
#include "app/OtdrApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>

#include "model/KLFile.h"
#include "model/Project.h"
#include "batch/TemplateTrace.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/Associations.h"
#include "app/ChildFrame.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"
#include "app/Splash.h"
#include "widgets/AppIcon.h"
#include "viewbase/ViewHints.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"
#include "otdr/io/clock.h"
#include "projects/view/ProjectView.h"
#include "views/GraphView.h"
#include "views/MiscView.h"
#include "views/TabView.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/single_instance.h"

#ifdef KALVIRO_HAS_PORTANEL
#include <portanel.h>
#endif

namespace kalviro {
namespace {

// Profile keys indexed by the report section constants, so the order must follow them.
// InitInstance reads the flags through this table in two passes and WriteSettings writes them in
// one; a key moved here would attach a stored flag to another section.
constexpr const char* kReportKeys[COtdrApp::kReportSections] = {
    "Logo",           "Project Information", "Parameter",  "Trace",
    "Marker",         "Event Table",         "PassFail Table", "Event Grid",
    "PassFail Grid",  "MicroBending Grid",   "Technicians Summary"};

// The splash closes at the first key or click anywhere.
class SplashCloser : public QObject {
 public:
  explicit SplashCloser(std::function<void()> close) : close_(std::move(close)) {}
  // Installed on the application object, so it sees the events of all its windows, not just the
  // splash.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
        // Runs only while this filter (and so the splash and the application) still exists.
        if (close_)
          QTimer::singleShot(0, qApp, [self = QPointer<QObject>(this), close = close_] {
            // Closing deletes the splash and, with it, this filter, so the call is put off until
            // the filter has returned. Two quick presses queue two calls; the first closes the
            // splash and the second finds self null.
            if (self) close();
          });
        break;
      default:
        break;
    }
    // The event is passed on: the key or click that closes the splash still does its normal work.
    return false;
  }

 private:
  std::function<void()> close_;
};

// Unlike the usual clamp, a value out of range becomes the fallback, not the nearest limit:
// Clamp(20, 1, 15, 10) gives 10, not 15.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi, int32_t fallback) {
  return v < lo || v > hi ? fallback : v;
}

} // namespace

COtdrApp::COtdrApp()
    : m_RecentProjects("Recent Project List", "File%d", 9, 30),
      m_RecentFiles("Recent File List", "File%d", 9, 30) {}

COtdrApp::~COtdrApp() = default;

// The cast is unchecked, so it holds only while the registered services object is a COtdrApp.
COtdrApp* COtdrApp::Get() { return static_cast<COtdrApp*>(AppServices::Get()); }

// Unchecked as well: InitInstance stores nothing but a CMainFrame in m_pMainWnd. Before that and
// after ExitInstance the result is null.
CMainFrame* COtdrApp::Frame() const { return static_cast<CMainFrame*>(m_pMainWnd); }
COtdrDoc* COtdrApp::Document() const { return static_cast<COtdrDoc*>(m_pDoc); }

// True means this copy is the first and goes on starting. False covers both a successful hand-over
// and a failure to listen; m_bSecondInstance is set only for the first of these.
bool COtdrApp::ActivatePreviousInstance() {
  QByteArray payload;  // empty: the running copy only comes forward
  if (!m_args.isEmpty()) {
    // Made absolute here: the running copy works in its own folder.
    QByteArray path = QFileInfo(m_args.front()).absoluteFilePath().toLocal8Bit();
    // The block has a fixed size and starts as zeros, and at most 2047 bytes are copied, so a zero
    // byte always ends the path. A path of 3000 bytes would be cut to its first 2047.
    payload = QByteArray(2048, '\0');
    std::memcpy(payload.data(), path.constData(), std::min<size_t>(static_cast<size_t>(path.size()), 2047));
  }
  // The check and the listening are one step: two copies started at once do not both listen.
  using Start = otdr::ui::SingleInstance::Start;
  m_instance = std::make_unique<otdr::ui::SingleInstance>(kMainWindowClass);
  const Start start = m_instance->HandOverOrListen(1, payload);
  if (start == Start::kListening) return true;
  // Read by ExitInstance, which then leaves the stored settings to the running copy.
  m_bSecondInstance = start == Start::kHandedOver;
  m_instance.reset();
  return false;
}

// Returns false when another copy takes over, when the frame cannot be built or when the document
// cannot be set up. All three exits come before m_bSettingsRead is set, so ExitInstance does not
// overwrite stored settings with members that were never loaded.
bool COtdrApp::InitInstance(const QStringList& args) {
  m_args = args;
  // 1. Single-instance test; 2. this copy listens under the name a later copy finds it by.
  if (!ActivatePreviousInstance()) return false;
  // Listening begins before the frame exists and ends after it is deleted, so both handlers have
  // to cope with a null window.
  m_instance->onActivate = [this] {
    if (!m_pMainWnd) return;
    if (m_pMainWnd->isMinimized()) m_pMainWnd->showNormal();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
  };
  // Hands the data on to the frame as a window message and reports whether it was accepted. Only
  // the address of cd is passed, so it must be used within the call.
  m_instance->onCopyData = [this](const otdr::ui::CopyData& cd) {
    return m_pMainWnd &&
           otdr::ui::SendMessage(m_pMainWnd->hwnd(), otdr::ui::WM_COPYDATA, 0,
                                 reinterpret_cast<intptr_t>(&cd)) != 0;
  };
  otdr::ui::InstallEventPumpAsIdle();

  // 5. Settings live under the maker's name and the program's title.
  QCoreApplication::setOrganizationName(QString::fromStdString(LoadStr(IDS_MAKER)));
  QCoreApplication::setApplicationName(QString::fromStdString(LoadStr(IDS_APP_TITLE)));
  QApplication::setWindowIcon(AppIcon());
  Profile& profile = Profile::App();

  // 6. Report layout.
  for (int i = kLogo; i <= kMarker; ++i) m_bReport[i] = profile.GetInt("Printer", kReportKeys[i], 1) != 0;
  m_nEventTableOptions = Clamp(profile.GetInt("Printer", "Event Table Options", 0), 0, 2, 0);
  m_nTraceBoxOptions = Clamp(profile.GetInt("Printer", "Trace Box Options", 0), 0, 2, 0);
  m_nPassFailTableOptions = Clamp(profile.GetInt("Printer", "PassFail Table Options", 0), 0, 2, 0);
  // A stored 16 is out of range and becomes 10; unless the user changes it, 10 is then written
  // back at exit.
  m_nGridColsPerPage = Clamp(profile.GetInt("Printer", "Grid Cols Per Page", 10), 1, 15, 10);
  m_nMuffsPerPage = Clamp(profile.GetInt("Printer", "Muffs Per Page", 1), 1, 2, 1);
  m_nLocForParams = profile.GetInt("Printer", "LocForParams", 0);
  // Not read from the profile and not written by WriteSettings, so each run starts with it on.
  m_bAlwaysUpdateMacroBending = true;
  // 7.
  m_nEventFindTolerance = profile.GetInt("Global Settings", "EventFindTolerance", 400);

  // 8. Document templates: every view in a child frame of the one document.
  auto frames = [] { return new CChildFrame; };
  // The templates only keep the two factories; no frame or view is made here. All five share the
  // frame factory and differ in the view.
  m_pDocTemplate = std::make_unique<otdr::ui::DocTemplate>(frames, [] { return new CProjectView; });
  m_pProjectTemplate = std::make_unique<otdr::ui::DocTemplate>(frames, [] { return new CProjectView; });
  m_pGraphTemplate = std::make_unique<otdr::ui::DocTemplate>(frames, [] { return new CGraphView; });
  m_pTableTemplate = std::make_unique<otdr::ui::DocTemplate>(frames, [] { return new CTabView; });
  m_pMiscTemplate = std::make_unique<otdr::ui::DocTemplate>(frames, [this] {
    // The misc view takes the identity asked for.
    ViewKind kind = ViewKind::MiscA;
    // The request flags are used up by the view they asked for. If both are set, the first view
    // becomes A and the next B; with neither set the view is A.
    if (m_bMiscViewARequested) {
      m_bMiscViewARequested = false;
    } else if (m_bMiscViewBRequested) {
      m_bMiscViewBRequested = false;
      kind = ViewKind::MiscB;
    }
    return new CMiscView(kind);
  });

  // 10. The main frame.
  RegisterCommands();
  auto* frame = new CMainFrame(this);
  // Stored before Create, so code that runs while the bars and menus are built already finds the
  // window. If Create fails, the window stays here for ExitInstance to delete.
  m_pMainWnd = frame;
  if (!frame->Create()) return false;
  // 11.
#ifdef KALVIRO_HAS_PORTANEL
  OTDRCOMInitLib(m_pMainWnd->hwnd());
#endif

  // 12. Splash, only for a plain start.
  if (!m_pMainWnd->isMinimized() && m_args.isEmpty()) {
    m_wndSplash = std::make_unique<CSplashWnd>();
    m_wndSplash->ShowNow();
    auto* closer = new SplashCloser([this] { CloseSplash(); });
    // The splash owns its filter: destroying the splash deletes the filter, and Qt then drops it
    // from the application by itself.
    closer->setParent(m_wndSplash.get());
    qApp->installEventFilter(closer);
  }
  // 13.
  m_dwStartTick = static_cast<uint32_t>(otdr::io::nowMs());
  if (m_wndSplash) {
    // Also a child of the splash, so closing it by key or click ends the polling too.
    auto* idle = new QTimer(m_wndSplash.get());
    QObject::connect(idle, &QTimer::timeout, [this] {
      // Unsigned subtraction survives the wrap of the 32-bit tick: a start 296 ms before the wrap
      // and a present tick of 2300 give 2596, so the splash closes. As the timer looks every 100
      // ms, it stays a little longer than the limit.
      if (static_cast<uint32_t>(otdr::io::nowMs()) - m_dwStartTick >= 2501) CloseSplash();
    });
    idle->start(100);
  }

  // 14. The data folder of downloaded traces.
  m_strDataDir = DefaultDataFolder();
  // Written at once with the default folder, not read back first, so a different stored value is
  // replaced at each start.
  profile.WriteString("Global Settings", "DataDir", m_strDataDir);
  // Creates missing parent folders as well, and does no harm when the folder is already there.
  QDir().mkpath(QString::fromStdString(m_strDataDir));
  // 15, 16.
  m_bCheckRegistration = profile.GetInt("File", "Check Registration", 1) != 0;
  CProject::LoadProjectViewSettings();
  // 17. Dropped files.
  m_pMainWnd->setAcceptDrops(true);
  // 18.
  m_lfApp = LogFont();
  m_lfApp.lfHeight = -1638;
  // 19.
  AppContext& ctx = AppContext::Get();
  // Only the first module's flag is stored; the other four start hidden in each run. WriteSettings
  // saves the same first entry.
  ctx.moduleShown = {profile.GetInt("Modules\\OTDR", "Active", 1) != 0, false, false, false, false};
  // 20.
  m_bConnected = m_bDisconnecting = m_bConnecting = false;
  m_bLinkCheckRunning = m_bLinkLostReported = m_bLinkCheckSuspended = false;
  m_bMeasuring = m_bStatusPolling = m_bCommBusy = m_bModalSettingsDlg = false;
  m_bBrowseMode = false;
  m_bTraceBrowserOpen = m_bProcessingWizardOpen = 0;
  m_bEventNumbering = true;

  // 23. The document with its views.
  m_pDoc = nullptr;
  auto* doc = new COtdrDoc;
  // The frame is told of the document before OnNewDocument builds its contents; OpenDocumentFile
  // keeps the same order.
  m_pMainWnd->WatchDocument(doc);
  if (!doc->OnNewDocument()) return false;

  // 25. Bars.
  m_pMainWnd->ShowControlBar(cmd::kViewToolBar, profile.GetInt("Mainframe", "Toolbar", 1) != 0);
  m_pMainWnd->ShowControlBar(cmd::kViewStatusBar, profile.GetInt("Mainframe", "Statusbar", 1) != 0);
  // 26.
  RestorePlacement();
  // 27.
  if (profile.GetInt("Mainframe", "WindowPosSaved", 0) == 0)
    otdr::ui::SendMessage(m_pMainWnd->hwnd(), otdr::ui::WM_COMMAND, cmd::kArrange, 0);
  // 28.
  CheckFileAssociations(m_pMainWnd);
  // 29, 30.
  m_bReport[kMarker] = false;
  m_pMainWnd->UpdateFrameTitle();
  // 31.
  for (int i = kEventTable; i < kReportSections; ++i)
    m_bReport[i] = profile.GetInt("Printer", kReportKeys[i], 1) != 0;
  m_strCustomLogo = profile.GetString("Printer", "Custom Logo", "");
  // 32.
  if (!LoadFontSettings("Printer", &m_lfReport)) {
    // Used only when no stored font could be loaded. WriteSettings saves the font in use, so this
    // choice is stored at exit.
    SetFaceName(m_lfReport, "Arial");
    m_lfReport.lfPitchAndFamily = 0x22;
  }
  // 33. Connection.
  m_bUsbActive = profile.GetInt("USB", "Active", 0) == 1;
  // Only the value 1 counts as active here, while most other flags accept any nonzero value.
  m_bTcpActive = profile.GetInt("TCPIP", "Active", 0) == 1;
  // Five host and port pairs, under HostName0 to HostName4 and HostPort0 to HostPort4; a missing
  // one becomes an empty string.
  for (int i = 0; i < 5; ++i) {
    m_strHostNames[i] = profile.GetString("TCPIP", Format("HostName%d", i), "");
    m_strHostPorts[i] = profile.GetString("TCPIP", Format("HostPort%d", i), "");
  }
  m_strActiveHost = profile.GetString("TCPIP", "ActiveHostName", "");
  m_strActivePort = profile.GetString("TCPIP", "ActiveHostPort", "");
  // An empty first entry is filled from the active connection, so the host last used is on offer.
  // Host and port are filled separately, each only if its own entry is empty.
  if (m_strHostNames[0].empty()) m_strHostNames[0] = m_strActiveHost;
  if (m_strHostPorts[0].empty()) m_strHostPorts[0] = m_strActivePort;
  m_nComPort = profile.GetInt("Serial", "COM Port", 0);
  m_strSerialDevice = profile.GetString("Serial", "Device", "");
  // The baud rates are kept as text in the profile; WriteConnectionSettings formats them back the
  // same way.
  m_nConnectBaud = AToL(profile.GetString("Serial", "Connect Baud", "19200"));
  m_nTransferBaud = AToL(profile.GetString("Serial", "Transfer Baud", "57600"));
  std::string parity = profile.GetString("Serial", "Parity", "N");
  // Only the first character counts, so "None" and "N" mean the same. An empty string becomes the
  // zero character, which WriteConnectionSettings stores as 'N'.
  m_cParity = parity.empty() ? '\0' : parity[0];
  m_nDataBits = 8;
  m_nStopBits = 1;
  std::string handshake = profile.GetString("Serial", "Handshake", "R");
  m_cHandshake = handshake.empty() ? '\0' : handshake[0];
  // 34.
  m_bProcessFromProject = profile.GetInt("ProcessMultiple", "ProcessFromProject", 1) != 0;
  // 35. The first, empty project.
  NewEmptyProject();
  // 36.
  auto get = [&profile](const QString& section, const QString& key) {
    // Bridges the recent lists' QString callback to the profile's std::string interface; a missing
    // key comes back empty.
    return QString::fromStdString(profile.GetString(section.toStdString(), key.toStdString(), ""));
  };
  m_RecentProjects.ReadList(get);
  m_RecentFiles.ReadList(get);
  // From here on ExitInstance may write the lists and settings. Setting it before the lists are
  // read would let an early exit replace them with empty ones.
  m_bSettingsRead = true;
  // 37.
  m_nAuxMinSpacing = profile.GetInt("Aux. Markers", "Min. Spacing (Sample Pts.)", 20);
  m_dAuxSlopeDiff = AToF(profile.GetString("Aux. Markers", "Rel. Slope Diff. (%)", "17.5"));
  m_bMacroBendingUpdate = false;
  m_nViewLayout = 0;
  // 38.
  m_bUseTraceOpenLimit = profile.GetInt("File", "UseTraceOpenLimit", 0) != 0;
  // 39.
  ProcessCommandLine();
  return true;
}

// Sets the normal geometry first and only then picks the window state. Without a stored rectangle
// the window takes the free area of the primary screen.
void COtdrApp::RestorePlacement() {
  Profile& profile = Profile::App();
  const std::string rect = profile.GetString("Mainframe", "Rect", "");
  QRect normal;
  if (!rect.empty()) {
    // Each number starts at a fixed place, five characters after the last, and AToI gets the rest
    // of the string and reads the leading number. A string too short for a field gives 0 for it.
    auto field = [&rect](size_t at) { return at < rect.size() ? AToI(rect.substr(at)) : 0; };
    // "0100 0050 1100 0850" gives left 100, top 50, right 1100 and bottom 850. QRect counts its
    // last pixel as inside, so the adjustment below makes it 1000 x 800 instead of 1001 x 801.
    normal = QRect(QPoint(field(0), field(5)), QPoint(field(10), field(15)));
    // The stored rectangle excludes its right and bottom edges.
    normal.adjust(0, 0, -1, -1);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    normal = screen->availableGeometry();
  }
  const bool icon = profile.GetInt("Mainframe", "Icon", 0) != 0;
  const bool max = profile.GetInt("Mainframe", "Max", 0) != 0;
  // Set before the window is shown, so leaving the maximised state returns to this size. An
  // invalid rectangle, such as one read from a short string, leaves the size alone. If both flags
  // below are set, minimised wins.
  if (normal.isValid()) m_pMainWnd->setGeometry(normal);
  if (icon)
    m_pMainWnd->showMinimized();
  else if (max)
    m_pMainWnd->showMaximized();
  else
    m_pMainWnd->showNormal();
}

// Opens only the first argument, the same one a second copy hands over.
void COtdrApp::ProcessCommandLine() {
  if (m_args.isEmpty()) return;
  OpenDocumentFile(m_args.front().toStdString());
}

// May be reached from a key, the timer or the exit; after the first call the pointer is null and
// the others do nothing. Resetting it also deletes the filter and the timer that belong to the
// splash.
void COtdrApp::CloseSplash() {
  if (!m_wndSplash) return;
  m_wndSplash.reset();
  // Redraws at once, without waiting for the event loop, so the area the splash covered is filled
  // even if long work follows.
  if (m_pMainWnd) m_pMainWnd->repaint();
}

COtdrApp::OpeningScope::~OpeningScope() {
  // Opens can nest, and only the end of the outermost one restarts the queue: from 2 to 1 nothing
  // happens, from 1 to 0 a waiting path is scheduled. Being a destructor, it also runs when an
  // open fails.
  if (--app_.m_nOpening == 0 && !app_.m_queuedOpens.empty()) app_.ScheduleQueuedOpen();
}

// Puts the path at the end and returns; the file is opened later from the event loop, in the order
// queued.
void COtdrApp::QueueOpen(const std::string& path) {
  m_queuedOpens.push_back(path);
  ScheduleQueuedOpen();
}

void COtdrApp::ScheduleQueuedOpen() {
  // One pending call is enough, since each finished open schedules the next. Without a window the
  // path just stays in the queue.
  if (m_bQueuedOpenScheduled || !m_pMainWnd) return;
  m_bQueuedOpenScheduled = true;
  QTimer::singleShot(0, m_pMainWnd, [this] {
    // Cleared before the open starts, because the end of that open has to be able to schedule the
    // next path. Cleared afterwards, it would block that and leave the queue standing.
    m_bQueuedOpenScheduled = false;
    RunQueuedOpen();
  });
}

// Opens one path per call. With A and B queued, this call takes A; when its OpeningScope ends it
// finds B waiting and schedules a second call, so the event loop gets a turn in between.
void COtdrApp::RunQueuedOpen() {
  // An open under way ends first; its end schedules the queue again.
  if (m_nOpening > 0 || m_queuedOpens.empty()) return;
  // A copy, not a reference, because pop_front destroys the element.
  const std::string path = m_queuedOpens.front();
  // Removed before the open, so a path that fails is not tried again and an event handled during
  // the open cannot take it twice.
  m_queuedOpens.pop_front();
  OpenDocumentFile(path);
}

// Opens the file in the one document, making that document first if there is none. Returns null
// when the open fails, and the views are then not refreshed from here.
COtdrDoc* COtdrApp::OpenDocumentFile(const std::string& path) {
  // Counts this open until the function returns by whichever way; until then RunQueuedOpen holds
  // back the waiting paths.
  const OpeningScope opening(*this);
  if (!m_pDoc) {
    auto* doc = new COtdrDoc;
    if (m_pMainWnd) m_pMainWnd->WatchDocument(doc);
    doc->OnNewDocument();
  }
  COtdrDoc* doc = Document();
  if (!doc || !doc->OnOpenDocument(path)) return nullptr;
  doc->UpdateAllViews(nullptr, HINT_ALL, 0);
  return doc;
}

// The order matters: the recent lists are saved first, the window with its views goes before the
// document, and the document before the projects with their traces. It also has to work after a
// failed start, when some of these pointers are still null; deleting a null pointer does nothing.
int COtdrApp::ExitInstance() {
  CloseSplash();
  // A copy that never read its settings (a second copy) leaves them alone.
  const bool write = m_bSettingsRead && !m_bSecondInstance;
  // 1.
  if (write) {
    Profile& profile = Profile::App();
    auto set = [&profile](const QString& section, const QString& key, const QString& value) {
      profile.WriteString(section.toStdString(), key.toStdString(), value.toStdString());
    };
    m_RecentProjects.WriteList(set);
    m_RecentFiles.WriteList(set);
  }
  // 2. The windows and the document.
  delete m_pMainWnd;
  // The instance object still listens at this point, and its handlers test this pointer.
  m_pMainWnd = nullptr;
  delete m_pDoc;
  m_pDoc = nullptr;
  m_pDocTemplate.reset();
  m_pProjectTemplate.reset();
  m_pGraphTemplate.reset();
  m_pTableTemplate.reset();
  m_pMiscTemplate.reset();
  // 3. The projects with their traces.
  AppContext::Get().DeleteAllProjects();
  // 5.
  if (write) {
    WriteSettings();
    // WriteConnectionSettings has flushed once already, but WriteSettings stores more values after
    // calling it; this flush covers those.
    Profile::App().Flush();
  }
  // Held until the settings are written, so a copy started in the meantime does not take over as
  // the first one and read a profile that is only half up to date.
  m_instance.reset();
  return 0;
}

// The counterpart of the reads in InitInstance: section and key must match exactly, or a value
// silently falls back to its default at the next start. It runs after the projects are deleted, so
// it may use only application members and shared settings, not a project.
void COtdrApp::WriteSettings() {
  Profile& profile = Profile::App();
  profile.WriteString("Global Settings", "Current Directory", QDir::currentPath().toStdString());
  CProject::SaveProjectViewSettings();
  for (int i = 0; i < kReportSections; ++i) profile.WriteInt("Printer", kReportKeys[i], m_bReport[i] ? 1 : 0);
  profile.WriteString("Printer", "Custom Logo", m_strCustomLogo);
  profile.WriteInt("Printer", "Event Table Options", m_nEventTableOptions);
  profile.WriteInt("Printer", "Trace Box Options", m_nTraceBoxOptions);
  profile.WriteInt("Printer", "PassFail Table Options", m_nPassFailTableOptions);
  profile.WriteInt("Printer", "Grid Cols Per Page", m_nGridColsPerPage);
  profile.WriteInt("Printer", "Muffs Per Page", m_nMuffsPerPage);
  profile.WriteInt("Printer", "LocForParams", m_nLocForParams);
  profile.WriteInt("Global Settings", "EventFindTolerance", m_nEventFindTolerance);
  SaveFontSettings("Printer", m_lfReport);
  WriteConnectionSettings();
  profile.WriteInt("File", "UseTraceOpenLimit", m_bUseTraceOpenLimit ? 1 : 0);
  profile.WriteInt("ProcessMultiple", "ProcessFromProject", m_bProcessFromProject ? 1 : 0);
  profile.WriteInt("File", "Check Registration", m_bCheckRegistration ? 1 : 0);
  profile.WriteInt("Modules\\OTDR", "Active", AppContext::Get().moduleShown[0] ? 1 : 0);
}

// Flushes the profile itself, so the connection settings reach storage even when it is called on
// its own and not through WriteSettings.
void COtdrApp::WriteConnectionSettings() {
  Profile& profile = Profile::App();
  profile.WriteInt("USB", "Active", m_bUsbActive ? 1 : 0);
  profile.WriteInt("TCPIP", "Active", m_bTcpActive ? 1 : 0);
  for (int i = 0; i < 5; ++i) {
    // An emptied entry leaves the stored one in place.
    if (!m_strHostNames[i].empty()) profile.WriteString("TCPIP", Format("HostName%d", i), m_strHostNames[i]);
    if (!m_strHostPorts[i].empty()) profile.WriteString("TCPIP", Format("HostPort%d", i), m_strHostPorts[i]);
  }
  // Unlike the list entries above, the active host and port are written even when empty, which
  // clears the stored ones.
  profile.WriteString("TCPIP", "ActiveHostName", m_strActiveHost);
  profile.WriteString("TCPIP", "ActiveHostPort", m_strActivePort);
  profile.WriteInt("Serial", "COM Port", m_nComPort);
  profile.WriteString("Serial", "Device", m_strSerialDevice);
  profile.WriteString("Serial", "Connect Baud", Format("%ld", static_cast<long>(m_nConnectBaud)));
  profile.WriteString("Serial", "Transfer Baud", Format("%ld", static_cast<long>(m_nTransferBaud)));
  // A zero character would make an unusable one-character string, so it is stored as the default
  // letter; the handshake below is treated likewise with 'R'.
  profile.WriteString("Serial", "Parity", std::string(1, m_cParity ? m_cParity : 'N'));
  profile.WriteInt("Serial", "Data", m_nDataBits);
  profile.WriteInt("Serial", "Stop", m_nStopBits);
  profile.WriteString("Serial", "Handshake", std::string(1, m_cHandshake ? m_cHandshake : 'R'));
  profile.Flush();
}

// Null when there is no project view or when it does not offer these operations. The forwarding
// methods below test for that, so the model can call them without a view.
ProjectViewOps* COtdrApp::ProjectView() const {
  return dynamic_cast<ProjectViewOps*>(m_pProjectView);
}

void COtdrApp::UpdateTitle() {
  if (COtdrDoc* doc = Document()) doc->UpdateTitle();
  // The tree's labels carry the same " *" marks.
  if (ProjectViewOps* pv = ProjectView()) pv->InvalidateTree();
}

// Changes only the list in memory; ExitInstance writes it to the profile.
void COtdrApp::AddRecentProject(const std::string& path) {
  m_RecentProjects.Add(QString::fromStdString(path));
}

void COtdrApp::AddRecentFile(const std::string& path) {
  m_RecentFiles.Add(QString::fromStdString(path));
}

void COtdrApp::UpdateAllViews(uint32_t hint) {
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, hint, 0);
}

// The table flag comes first here but the graph flag comes first in the view's method, so the two
// are swapped in the call. Both are bool, so the compiler would not notice a mix-up.
void COtdrApp::RemoveFileFromViews(CKLFile* file, bool fromTable, bool fromGraph, bool refresh) {
  if (ProjectViewOps* pv = ProjectView()) pv->RemoveFileFromViews(file, fromGraph, fromTable, refresh);
}

// Here the graph flag comes first on both sides, unlike in RemoveFileFromViews.
void COtdrApp::AddFileToViews(CKLFile* file, bool graph, bool table, bool refresh) {
  if (ProjectViewOps* pv = ProjectView()) pv->AddFileToViews(file, graph, table, refresh);
}

// The namespace is spelled out because the member's own name hides the free function that does the
// work. Without a main window nothing is created and the result is false.
bool COtdrApp::CreateTemplateTrace(CProject* project, CKLFile* file, int count) {
  return m_pMainWnd && kalviro::CreateTemplateTrace(project, file, count, false);
}

void COtdrApp::RedrawTreeItem(CTreeItem* item) {
  if (ProjectViewOps* pv = ProjectView()) pv->RedrawTreeItem(item);
}

void COtdrApp::InvalidateTree() {
  if (ProjectViewOps* pv = ProjectView()) pv->InvalidateTree();
}

void COtdrApp::SetTreeItemText(CTreeItem* item, const std::string& text) {
  if (ProjectViewOps* pv = ProjectView()) pv->SetTreeItemText(item, text);
}

void COtdrApp::TreeItemDestroyed(CTreeItem* item) {
  if (ProjectViewOps* pv = ProjectView()) pv->TreeItemDestroyed(item);
}

} // namespace kalviro
