/*
 * Keeps one row for each trace file handed to AddTraceFile and shows the rows as list items with a
 * tick or a cross, by file name or by full path, optionally the failed ones only. Adding a file
 * changes only rows_; Refresh rebuilds the visible list from the rows and the two display choices.
 * Each list item carries a raw pointer to its row, so rows and items have to be emptied together.
 * The display choices are read from the profile at construction and written back at destruction.
 */
#include "views/grids/PassFailOverviewPane.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QPainter>

#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"

namespace kalviro {
namespace {

// The passed (green tick) and failed (red cross) pictures.
QIcon VerdictIcon(bool failed) {
  QPixmap pix(16, 16);
  pix.fill(Qt::white);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(failed ? QColor(200, 0, 0) : QColor(0, 150, 0), 2.5));
  if (failed) {
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
  } else {
    p.drawLine(3, 8, 7, 12);
    p.drawLine(7, 12, 13, 3);
  }
  return QIcon(pix);
}

} // namespace

CPassFailOverviewPane::CPassFailOverviewPane(QWidget* parent)
    : CViewPane(kTemplateId, kPageId, parent) {
  caption = frameCaption = GridStr(820);
  const Profile& profile = Profile::App();
  // The section member already holds its default text here, since member initialisers run before
  // the constructor body. Any stored non-zero number becomes 1.
  showFileName = profile.GetInt(section, "Show FileName", 1) != 0;
  showAll = profile.GetInt(section, "Show All", 1) != 0;
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setWordWrap(false);
  SetListMode(true);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnDblClick(); });
  OnCommand(kShowFileName, [this] {
    showFileName = 1;
    SetListMode(true);
    Refresh();
  });
  OnCommand(kShowFullPath, [this] {
    showFileName = 0;
    SetListMode(false);
    Refresh();
  });
  OnCommand(kShowAll, [this] {
    showAll = 1;
    Refresh();
  });
  OnCommand(kShowFailedOnly, [this] {
    showAll = 0;
    Refresh();
  });
  OnCommand(kEditCopy, [this] { Copy(); });
  OnCommand(kFont, [] { GridHost().TableFontCommand(); });
}

CPassFailOverviewPane::~CPassFailOverviewPane() {
  Profile& profile = Profile::App();
  profile.WriteInt(section, "Show FileName", showFileName);
  profile.WriteInt(section, "Show All", showAll);
}

bool CPassFailOverviewPane::OnInitDialog() {
  list_->setGeometry(rect());
  return true;
}

void CPassFailOverviewPane::resizeEvent(QResizeEvent* event) {
  CViewPane::resizeEvent(event);
  list_->setGeometry(rect());
}

// With wrapping on, items that no longer fit below each other continue in a further column. With
// it off they stay in a single column, which leaves long paths the whole width.
void CPassFailOverviewPane::SetListMode(bool list) {
  listMode_ = list;
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(list);
  list_->setResizeMode(QListView::Adjust);
}

// The row copies the path and the verdict, so later changes to the file do not reach it. It
// becomes visible only with the next Refresh.
void CPassFailOverviewPane::AddTraceFile(CKLFile* file) {
  if (!file) return;
  auto* item = new CPassFailOverviewItem;
  item->path = file->path;
  item->fileName = FileNameOf(file->path);
  // A file without trace handle answers from its cached table.
  auto table = std::make_unique<OtdrPassFailTable>(file->passFailTable);
  if (file->Handle()) OTDRGetPassFailTable(file->Handle(), table.get());
  // A RowCount of 0 or 1 gives a tick, 2 or more a cross.
  item->failed = table->RowCount > 1;
  rows_.Add(item);
}

void CPassFailOverviewPane::RemoveAll() {
  rows_.RemoveAll(true);
  list_->clear();
}

void CPassFailOverviewPane::Refresh() {
  if (!HasWindow()) return;
  list_->clear();
  for (int32_t i = 0; i < rows_.GetCount(); ++i) {
    auto* row = static_cast<CPassFailOverviewItem*>(rows_.GetAt(i));
    if (!showAll && !row->failed) continue;
    // Passing list_ as the parent also appends the item. The pointer stored below is usable only
    // as long as the row stays in rows_.
    auto* item = new QListWidgetItem(VerdictIcon(row->failed),
                                     Q(showFileName ? row->fileName : row->path), list_);
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(row)));
  }
}

std::vector<PaneMenuItem> CPassFailOverviewPane::BuildContextMenu() const {
  return {MenuItem(kShowFileName, GridStr(821), true, showFileName), MenuItem(kShowFullPath, GridStr(822), true, !showFileName),
          MenuSeparator(), MenuItem(kShowAll, GridStr(823), true, showAll),
          MenuItem(kShowFailedOnly, GridStr(824), true, !showAll), MenuSeparator(), MenuItem(kFont, GridStr(2088))};
}

void CPassFailOverviewPane::contextMenuEvent(QContextMenuEvent* event) {
  RunPaneMenu(this, BuildContextMenu(), event->globalPos());
  event->accept();
}

// The row holds no file pointer, so it is matched to the active project's files by path, ignoring
// case. If the project no longer has that path, the double click does nothing.
void CPassFailOverviewPane::OnDblClick() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const auto* row = reinterpret_cast<const CPassFailOverviewItem*>(
      selected.first()->data(Qt::UserRole).value<quintptr>());
  const CProject* project = AppContext::Get().activeProject;
  if (!row || !project) return;
  for (CKLFile* f : project->files)
    if (f && StrICmp(f->path, row->path) == 0) {
      GridHost().AddFileToViews(f, true, true, true);
      return;
    }
}

// The listed lines, one a line.
void CPassFailOverviewPane::Copy() {
  // Rows hidden by the failed-only choice are not list items and so are not copied; the verdict is
  // not part of the text either.
  std::string text;
  for (int i = 0; i < list_->count(); ++i) text += list_->item(i)->text().toStdString() + "\r\n";
  CopyTextToClipboard(text);
}

void CPassFailOverviewPane::SetFont(const LogFont* lf) {
  if (!lf) return;
  KeepFont(*lf, section);
  list_->setFont(*font);
}

} // namespace kalviro
