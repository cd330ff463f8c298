// The base of every page of the graph, table and misc views (a child window that sits in its
// view's tab control and that the view refreshes, copies and gives a font through virtual
// operations), the two-column list page of the misc view's information panes, and the
// placeholder pages of the fibre microscope and power meter modules.
#pragma once
#include <QFont>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "otdr/ui/commands.h"
#include "otdr/ui/messages.h"
#include "widgets/LogFont.h"

class QAction;
class QMenu;

namespace kalviro {

// One entry of a page's popup menu.
struct PaneMenuEntry {
  uint32_t id = 0;  // 0: separator
  std::string text;
  bool enabled = true;
  bool checked = false;
};

class CViewPane : public QWidget, public otdr::ui::CommandTarget, public otdr::ui::MessageWindow {
  Q_OBJECT
 public:
  CViewPane(int16_t templateId, int32_t pageId, QWidget* parent = nullptr);
  ~CViewPane() override;

  // Makes the page's window under parent: OnInitDialog sets its controls up. False when the
  // set-up refused; the page then has no window.
  bool CreatePage(QWidget* parent);
  // Ends the page's window (OnDestroy first); its controls are deleted, the object stays and
  // can make its window again.
  void DestroyPage();
  bool HasWindow() const { return created_; }

  // Listeners told when a page gets (true) or loses (false) its window; for keeping lists of
  // the pages that are up. Answers the listener's number.
  using WindowListener = std::function<void(CViewPane* page, bool hasWindow)>;
  static int AddWindowListener(WindowListener listener);

  virtual void Refresh() {}
  virtual void InitCaption() {}
  virtual void OnPageCreated() {}
  virtual void Copy() {}
  virtual void SetFont(const LogFont* /*lf*/) {}

  // Runs the page's handler of a command; false when it has none.
  bool ExecuteCommand(uint32_t id) { return DoCommand(id); }
  // The page's messages: WM_COMMAND runs the command, the rest goes to OnMessage.
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  uint8_t shown = 0;        // graph and table views: has a tab; misc view: switched on
  int16_t templateId;
  int32_t pageId;
  int32_t tabIndex = -1;
  std::string caption;       // tab text
  std::string frameCaption;  // in the frame's title while the page is current
  std::unique_ptr<QFont> font;
  LogFont logFont{};
  int32_t helpId = 0;

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnDestroy() {}
  virtual intptr_t OnMessage(uint32_t /*msg*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
    return 0;
  }
  // Keeps lf as the page's font and writes it to section/"Font Info".
  void KeepFont(const LogFont& lf, const std::string& section);
  // Enter goes to the focused control and Escape does nothing: neither closes the page.
  void keyPressEvent(QKeyEvent* event) override;
  // Shows entries as a popup menu at a screen point and runs the chosen command.
  void TrackMenu(const std::vector<PaneMenuEntry>& entries, const QPoint& screen);

 private:
  static void TellListeners(CViewPane* page, bool hasWindow);
  bool created_ = false;
};

// A page with one report list of two columns ("Configuração", "Valor").
class CListPane : public CViewPane {
  Q_OBJECT
 public:
  CListPane(int32_t pageId, int captionId, int frameCaptionId, int32_t help);

  QTreeWidget* List() const { return list_; }
  int RowCount() const;
  std::string CellText(int row, int column) const;
  void SetFont(const LogFont* lf) override;
  // The page's popup menu as it would open now.
  virtual std::vector<PaneMenuEntry> MenuEntries() const { return {}; }

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Copies text to the clipboard, with the message when it cannot be opened.
  static void PutOnClipboard(const std::string& text);
  // The normal width of each of the two columns.
  int HalfWidth() const;
  void SetTwoColumnWidths(int first, int second);
  void DeleteAllRows();
  void AddRow(const std::string& label, const std::string& value);
  // Redraw off, rows rebuilt by fill, redraw on.
  template <class F>
  void Rebuild(F fill);
  // "%-25s: %s\r\n" for each row.
  std::string LabelValueText(int rows) const;

  QTreeWidget* list_ = nullptr;
  bool columnsSized_ = false;
  bool sizing_ = false;
};

template <class F>
void CListPane::Rebuild(F fill) {
  if (!list_) return;
  list_->setUpdatesEnabled(false);
  DeleteAllRows();
  fill();
  list_->setUpdatesEnabled(true);
  list_->update();
}

// A page of a module without its own display: one static text.
class CPlaceholderPane : public CViewPane {
  Q_OBJECT
 public:
  CPlaceholderPane(int16_t templateId, int32_t pageId, int captionId, const char* text);

 protected:
  bool OnInitDialog() override;

 private:
  const char* text_;
};

class CMicroscopeGraphPane : public CPlaceholderPane {
 public:
  CMicroscopeGraphPane();
};
class CPowerMeterGraphPane : public CPlaceholderPane {
 public:
  CPowerMeterGraphPane();
};
class CMicroscopeTablePane : public CPlaceholderPane {
 public:
  CMicroscopeTablePane();
};
class CPowerMeterTablePane : public CPlaceholderPane {
 public:
  CPowerMeterTablePane();
};

} // namespace kalviro
