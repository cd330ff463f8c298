/*
 * Gives a page object a window that can be made and ended repeatedly while its captions and font
 * stay. Creation runs the derived set-up and then tells the listeners; ending runs the derived
 * clean-up, tells the listeners and deletes the controls. Commands arrive through window messages,
 * the popup menu or direct calls, and all end in DoCommand. The list page builds on this with a
 * tree widget that exists only between set-up and clean-up, so its methods check the pointer
 * first.
 */
#include "viewbase/ViewPane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

#include "services/MainCommands.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/Clipboard.h"

namespace kalviro {
namespace {

// A local static is built on first use, so a listener can be added even while other files' statics
// are being initialised.
std::vector<CViewPane::WindowListener>& Listeners() {
  static std::vector<CViewPane::WindowListener> listeners;
  return listeners;
}

} // namespace


// ---- pane base ----------------------------------------------------------------------------

CViewPane::CViewPane(int16_t templateId_, int32_t pageId_, QWidget* parent)
    : QWidget(parent), templateId(templateId_), pageId(pageId_) {
  hide();
}

CViewPane::~CViewPane() {
  // OnDestroy is not called here: the derived part is already gone, and a virtual call would reach
  // only the base version. Listeners should use the pointer as an identity, not call derived
  // operations on it.
  if (created_) TellListeners(this, false);
}

int CViewPane::AddWindowListener(WindowListener listener) {
  Listeners().push_back(std::move(listener));
  // Numbers start at 1. The list only grows, so whatever a listener captures must stay valid as
  // long as pages come and go.
  return static_cast<int>(Listeners().size());
}

void CViewPane::TellListeners(CViewPane* page, bool hasWindow) {
  for (const WindowListener& listener : Listeners())
    if (listener) listener(page, hasWindow);
}

bool CViewPane::CreatePage(QWidget* parent) {
  // A page that is already up keeps its present parent; the argument is not looked at.
  if (created_) return true;
  if (parent) setParent(parent);
  hide();
  // Set before the set-up runs, because DestroyPage returns at once without it and a refused
  // set-up would leave its controls behind. In that case listeners hear false without a true
  // before it.
  created_ = true;
  if (!OnInitDialog()) {
    DestroyPage();
    return false;
  }
  TellListeners(this, true);
  return true;
}

void CViewPane::DestroyPage() {
  if (!created_) return;
  // Runs while the controls still exist, so a derived page can drop its pointers to them before
  // they are deleted below.
  OnDestroy();
  TellListeners(this, false);
  created_ = false;
  hide();
  // The controls go with the window; the object keeps its data.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  // A widget accepts no second layout while it has one, so the old one must go before the page can
  // be set up again.
  delete layout();
}

intptr_t CViewPane::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The command is the low 16 bits: wParam 0x1E122 runs command 0xE122, which is 57634. The answer
  // is 1 when a handler took it.
  if (msg == otdr::ui::WM_COMMAND) return DoCommand(static_cast<uint32_t>(wParam & 0xFFFF)) ? 1 : 0;
  return OnMessage(msg, wParam, lParam);
}

void CViewPane::KeepFont(const LogFont& lf, const std::string& section) {
  logFont = lf;
  font = std::make_unique<QFont>(ToQFont(lf));
  // The struct is stored byte for byte, so a change to the layout of LogFont changes the meaning
  // of fonts already stored.
  std::vector<uint8_t> bytes(sizeof lf);
  std::memcpy(bytes.data(), &lf, sizeof lf);
  Profile::App().WriteBinary(section, "Font Info", bytes);
}

void CViewPane::keyPressEvent(QKeyEvent* event) {
  // The focused control had these first; at the page they end here and never close it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Escape) {
    // Accepting the event keeps it from going on to the parent widgets.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CViewPane::TrackMenu(const std::vector<PaneMenuEntry>& entries, const QPoint& screen) {
  QMenu menu(this);
  for (const PaneMenuEntry& e : entries) {
    if (e.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(e.text));
    a->setData(e.id);
    a->setEnabled(e.enabled);
    // Checkable only when checked, so an unchecked entry shows no empty check box.
    a->setCheckable(e.checked);
    a->setChecked(e.checked);
  }
  QAction* chosen = menu.exec(screen);
  // exec blocks until the menu closes and answers null when it was dismissed, in which case no
  // command runs.
  if (chosen && chosen->isEnabled()) ExecuteCommand(chosen->data().toUInt());
}

// ---- list pane ----------------------------------------------------------------------------

CListPane::CListPane(int32_t pageId_, int captionId, int frameCaptionId, int32_t help)
    : CViewPane(745, pageId_) {
  caption = LoadStr(captionId);
  frameCaption = LoadStr(frameCaptionId);
  helpId = help;
  OnCommand(57634, [this] { Copy(); });
  // Starts at the parent, since this page's own handler would call itself again. A target that
  // answers false passes the search on to the next parent.
  OnCommand(32846, [this] {
    // The view's font command: the misc view that holds the page.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* target = dynamic_cast<otdr::ui::CommandTarget*>(w)) {
        if (target->DoCommand(32846)) return;
      }
  });
  OnCommand(32782, [] { SendMainCommand(32782); });
}

bool CListPane::OnInitDialog() {
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("4334"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QString::fromStdString(LoadStr(825)), QString::fromStdString(LoadStr(826))});
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionsMovable(false);
  list_->setGeometry(rect());
  // A font given before the window existed was only kept; it reaches the list here.
  if (font) list_->setFont(*font);
  columnsSized_ = false;
  // A divider the user dragged keeps its place from then on.
  connect(list_->header(), &QHeaderView::sectionResized, this, [this](int, int, int) {
    // The signal also comes from the page's own width changes; sizing_ tells those apart from a
    // drag by the user.
    if (!sizing_) columnsSized_ = true;
  });
  SetTwoColumnWidths(HalfWidth(), HalfWidth());
  list_->show();
  return true;
}

// Cleared before DestroyPage deletes the widget, so later calls find null and not a dangling
// pointer.
void CListPane::OnDestroy() { list_ = nullptr; }

// Room for a vertical scroll bar is kept even when none shows. A list 420 wide with a frame of 1
// and a bar of 16 gives (418 - 16) / 2 - 2 = 199. A very narrow page gives a negative width, which
// SetTwoColumnWidths raises to 0.
int CListPane::HalfWidth() const {
  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int client = list_ ? list_->width() - 2 * list_->frameWidth() : width();
  return (client - scroll) / 2 - 2;
}

void CListPane::SetTwoColumnWidths(int first, int second) {
  if (!list_) return;
  sizing_ = true;
  list_->setColumnWidth(0, std::max(first, 0));
  if (list_->columnCount() > 1) list_->setColumnWidth(1, std::max(second, 0));
  sizing_ = false;
}

void CListPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!list_) return;
  // The list must have its new size before HalfWidth measures it.
  list_->setGeometry(rect());
  if (!columnsSized_ && list_->columnCount() > 0) SetTwoColumnWidths(HalfWidth(), HalfWidth());
}

void CListPane::contextMenuEvent(QContextMenuEvent* event) {
  const std::vector<PaneMenuEntry> entries = MenuEntries();
  if (entries.empty()) return;
  TrackMenu(entries, event->globalPos());
}

int CListPane::RowCount() const { return list_ ? list_->topLevelItemCount() : 0; }

std::string CListPane::CellText(int row, int column) const {
  if (!list_ || row < 0 || row >= list_->topLevelItemCount()) return std::string();
  return list_->topLevelItem(row)->text(column).toStdString();
}

void CListPane::PutOnClipboard(const std::string& text) {
  if (!Clipboard::SetText(text)) MessageBoxId(300, MB_OK | MB_ICONEXCLAMATION, 200018);
}

// Unlike KeepFont this writes nothing to the profile. Null leaves the present font.
void CListPane::SetFont(const LogFont* lf) {
  if (!lf) return;
  logFont = *lf;
  font = std::make_unique<QFont>(ToQFont(*lf));
  if (list_) list_->setFont(*font);
}

void CListPane::DeleteAllRows() {
  if (list_) list_->clear();
}

void CListPane::AddRow(const std::string& label, const std::string& value) {
  if (!list_) return;
  // Built with the list as parent, the item is appended as the last row and belongs to the list,
  // which deletes it on clear.
  auto* item = new QTreeWidgetItem(list_);
  item->setText(0, QString::fromStdString(label));
  item->setText(1, QString::fromStdString(value));
}

// Takes at most the rows that exist. A short label is padded and a long one is not cut: "Total"
// gets 20 blanks before its colon.
std::string CListPane::LabelValueText(int rows) const {
  std::string text;
  for (int i = 0; i < rows && i < RowCount(); ++i)
    text += Format("%-25s: %s\r\n", CellText(i, 0).c_str(), CellText(i, 1).c_str());
  return text;
}

// ---- placeholder pages --------------------------------------------------------------------

CPlaceholderPane::CPlaceholderPane(int16_t templateId_, int32_t pageId_, int captionId, const char* text)
    : CViewPane(templateId_, pageId_), text_(text) {
  caption = frameCaption = LoadStr(captionId);
}

bool CPlaceholderPane::OnInitDialog() {
  auto* label = new QLabel(QString::fromUtf8(text_), this);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  label->show();
  return true;
}

// Page 3 is the one that ACTIVATE_GRAPH_FM addresses.
CMicroscopeGraphPane::CMicroscopeGraphPane()
    : CPlaceholderPane(792, 3, 979, "Microscópio de fibra Exibição de gráfico") {}
CPowerMeterGraphPane::CPowerMeterGraphPane()
    : CPlaceholderPane(790, 4, 977, "Medidor de potência Exibição de gráfico") {}
// As table page 7 it is addressed by 0x10 << 7 = 0x800; page 8 below by 0x1000.
CMicroscopeTablePane::CMicroscopeTablePane()
    : CPlaceholderPane(791, 7, 980, "Microscópio de fibra Exibição de tabela") {}
CPowerMeterTablePane::CPowerMeterTablePane()
    : CPlaceholderPane(789, 8, 978, "Medidor de potência Exibição de tabela") {}

} // namespace kalviro
