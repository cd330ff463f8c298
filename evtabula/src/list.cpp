// The list display: columns, rebuilding the list from the rows, sorting, icons, selection and
// the members that read the list back.
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstring>

#include "ctrl_data.h"
#include "text.h"

namespace evtabula {

namespace {

// Alignment uses the same codes as CEventColumnItem::alignment, and titleId is handed to
// LoadString when BuildColumnItems makes the column records.
struct ColumnLayout {
  int titleId;
  int alignment;  // 0 left, 1 right, 2 centred
  int width;
};

// The index is the logical column number, which is also the number CEventRowItem::ColumnText
// takes, so an entry can't be moved without moving the matching entry of kSortKeys and the text
// case. Entry 1, {225, 2, 34}, is a centred column 34 pixels wide.
constexpr ColumnLayout kColumnLayouts[kColumnCount] = {
    {224, 0, 121}, {225, 2, 34}, {226, 0, 76}, {227, 1, 76}, {228, 1, 60},
    {229, 1, 80},  {230, 1, 78}, {231, 1, 68}, {232, 0, 90}, {233, 0, 100},
    {234, 1, 60},  {235, 2, 70}, {236, 1, 59}};

// RebuildList copies key into g_sortKeySelector, where CEventRowItem::GetKey picks it up, and
// passes numeric on in the CompareMode of the sort.
struct SortKey {
  int key;  // -1: base order only
  bool numeric;
};

// Indexed by logical column, like kColumnLayouts. A click on column 4 sorts on key 10 as numbers,
// one on column 8 on key 13 as text. Column 0 needs no key of its own, since the base order
// already runs by trace name.
constexpr SortKey kSortKeys[kColumnCount] = {{-1, false}, {0, true},  {1, false}, {2, true},
                                             {10, true},  {8, true},  {7, true},  {9, true},
                                             {13, false}, {12, false}, {3, true}, {14, false},
                                             {4, true}};

// Any code other than 1 or 2 falls back to left, so a bad value in a column record still gives a
// usable alignment.
Qt::Alignment ToQtAlignment(int alignment) {
  switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Unknown units give an empty name, and the column title then ends in an empty pair of brackets.
QString DistanceUnitName(int32_t units) {
  switch (units) {
    case 0: return QStringLiteral("km");
    case 1: return QStringLiteral("kft");
    case 2: return QStringLiteral("mi");
    default: return QString();
  }
}

QString AttenuationUnitName(int32_t units) {
  switch (units) {
    case 0: return QStringLiteral("dB/km");
    case 1: return QStringLiteral("dB/kft");
    case 2: return QStringLiteral("dB/mi");
    default: return QString();
  }
}

// atoi: leading blanks, an optional sign, digits up to the first other character.
int AToI(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  // The value is held at 2147483648, one above INT32_MAX, so that a long run of digits can't
  // overflow 64 bits while INT32_MIN stays reachable. "99999999999" ends as 2147483647,
  // "-99999999999" as -2147483648, "12x" as 12 and an empty text as 0.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
    value = std::min<int64_t>(value * 10 + (text[i].unicode() - '0'), int64_t(INT32_MAX) + 1);
  value = negative ? -value : value;
  return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The bits of CListItem::lastState. SyncItemState and SyncAllItemStates must build the state from
// them in the same way, or an unchanged item would look changed.
constexpr uint8_t kStateSelected = 1, kStateFocused = 2, kStateHighlighted = 4;

}  // namespace

// ---- Colours ----------------------------------------------------------------------------------

QColor FromColorRef(uint32_t colorRef) {
  // A COLORREF keeps red in the lowest byte, the reverse of the usual RGB order: 0xC8D0D4 gives
  // red 212, green 208, blue 200.
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// An OLE colour with top byte 0x80 carries a system colour index in its low word, which is looked
// up in the application palette. Any other value is taken as a COLORREF in its low 24 bits.
// 0x80000005 gives the palette's Base colour, 0x0000FF gives pure red.
QColor TranslateColor(uint32_t oleColour) {
  if ((oleColour & 0xFF000000u) == 0x80000000u) {
    const QPalette palette = QGuiApplication::palette();
    switch (oleColour & 0xFFFF) {
      case 5: return palette.color(QPalette::Base);             // COLOR_WINDOW
      case 8: return palette.color(QPalette::Text);             // COLOR_WINDOWTEXT
      case 13: return palette.color(QPalette::Highlight);       // COLOR_HIGHLIGHT
      case 14: return palette.color(QPalette::HighlightedText); // COLOR_HIGHLIGHTTEXT
      case 15: return palette.color(QPalette::Button);          // COLOR_BTNFACE
      case 16: return palette.color(QPalette::Dark);            // COLOR_BTNSHADOW
      case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // COLOR_GRAYTEXT
      case 18: return palette.color(QPalette::ButtonText);      // COLOR_BTNTEXT
      case 11: return FromColorRef(0xC8D0D4);                   // COLOR_INACTIVEBORDER
      case 7: return palette.color(QPalette::WindowText);       // COLOR_MENUTEXT
      default: return palette.color(QPalette::Window);
    }
  }
  return FromColorRef(oleColour & 0xFFFFFF);
}

void CEvtabulaCtrl::ApplyColours() {
  if (!d_->list) return;
  QPalette palette = d_->list->palette();
  // Only Base and Text are replaced. The rest of the list's palette stays, including the Highlight
  // colours that CListItem::data uses for the drop-highlight mark.
  palette.setColor(QPalette::Base, TranslateColor(d_->backColor));
  palette.setColor(QPalette::Text, TranslateColor(d_->foreColor));
  d_->list->setPalette(palette);
}

// ---- List items -------------------------------------------------------------------------------

QVariant CListItem::data(int column, int role) const {
  switch (role) {
    case Qt::DecorationRole:
      // The trace icon is worked out each time the view asks for it, so a changed loadedMark shows
      // at the next repaint without a list rebuild. The event type icon, in contrast, is stored in
      // the item by RebuildList.
      if (column == COL_TRACE_NAME) {
        if (!row) return QVariant();
        const int image = ctrl_->GetRowImage(row, COL_TRACE_NAME);
        const auto& images = ctrl_->d_->images;
        // GetRowImage answers -1 when no icon set could be made for the trace's colour; the cell
        // is then drawn without an icon.
        if (image < 0 || image >= static_cast<int>(images.size())) return QVariant();
        return images[static_cast<size_t>(image)];
      }
      break;
    case Qt::TextAlignmentRole:
      // Alignment is read from the column record at paint time. Column 0 stays left-aligned
      // whatever its record says.
      if (auto* record = static_cast<CEventColumnItem*>(ctrl_->d_->columns.GetAt(column)))
        return QVariant(ToQtAlignment(column == 0 ? 0 : record->alignment));
      break;
    case Qt::BackgroundRole:
      // The Active colour group is named outright so that the mark looks the same when the list
      // doesn't have the focus.
      if (highlight) return treeWidget()->palette().brush(QPalette::Active, QPalette::Highlight);
      break;
    case Qt::ForegroundRole:
      if (highlight)
        return treeWidget()->palette().brush(QPalette::Active, QPalette::HighlightedText);
      break;
    default:
      break;
  }
  return QTreeWidgetItem::data(column, role);
}

CEvtabulaListView::CEvtabulaListView(CEvtabulaCtrl* ctrl) : QTreeWidget(ctrl), ctrl_(ctrl) {}

CListItem* CEvtabulaListView::ItemAt(int index) const {
  // The cast holds because RebuildList puts only CListItem objects at the top level; any other
  // item type added there would break it. An index outside the list gives null.
  return static_cast<CListItem*>(topLevelItem(index));
}

int CEvtabulaListView::IndexOf(const CListItem* item) const {
  return item ? indexOfTopLevelItem(const_cast<CListItem*>(item)) : -1;
}

void CEvtabulaListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The row under the cursor is selected first, as by a left click.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
                      Qt::LeftButton, Qt::LeftButton, event->modifiers());
    // The right press is replayed as a left press and release, so selection, focus and their
    // signals are settled before OnRightButton runs. The release is needed too, or the view would
    // still believe a left button is held down.
    QTreeWidget::mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(),
                        Qt::LeftButton, Qt::NoButton, event->modifiers());
    QTreeWidget::mouseReleaseEvent(&release);
    event->accept();
    ctrl_->OnRightButton(event->position().toPoint());
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CEvtabulaListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Double clicks of the other buttons are swallowed, so they neither reach the base class nor
  // raise EventDblClck.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
  // On empty space itemAt gives null, which OnItemDoubleClicked ignores.
  ctrl_->OnItemDoubleClicked(itemAt(event->position().toPoint()));
}

void CEvtabulaListView::keyPressEvent(QKeyEvent* event) {
  // The key is accepted without any action, so it doesn't travel on to the parent widget.
  if (event->key() == Qt::Key_Delete) {
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// ---- Set-up and columns -----------------------------------------------------------------------

void CEvtabulaCtrl::SetupListView() {
  CEvtabulaListView* list = d_->list;
  if (!list) return;
  // Existing column records are kept, and with them widths, precisions and order numbers set
  // before the list window was made.
  if (d_->columns.GetCount() == 0) BuildColumnItems();
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // RebuildList orders the rows itself and stores each one's listPosition. Sorting by Qt would
  // move items behind its back and make those positions wrong.
  list->setSortingEnabled(false);
  list->setIconSize(QSize(16, 16));
  list->setFrameShape(d_->borderStyle ? QFrame::Box : QFrame::StyledPanel);
  QHeaderView* header = list->header();
  header->setSectionsMovable(true);
  header->setFirstSectionMovable(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(false);
  ApplyColours();
  d_->listGuard = true;
  list->clear();
  d_->listGuard = false;
  // Two capital Ws in the list's font are the narrowest a column may get; OnSectionResized
  // enforces the same limit.
  d_->minColumnWidth = static_cast<int16_t>(list->fontMetrics().horizontalAdvance(QStringLiteral("WW")));
  header->setMinimumSectionSize(d_->minColumnWidth);

  connect(header, &QHeaderView::sectionClicked, this, &CEvtabulaCtrl::OnHeaderClicked);
  connect(header, &QHeaderView::sectionResized, this, &CEvtabulaCtrl::OnSectionResized);
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (d_->listGuard) return;
            // Deselected rows come first, so the row losing the selection has its lastState
            // brought up to date before the newly selected row raises its event. A selection holds
            // an index for each cell; the test on column 0 makes it one call per row.
            for (const QItemSelection* set : {&deselected, &selected})
              for (const QModelIndex& index : set->indexes())
                if (index.column() == 0) SyncItemState(d_->list->ItemAt(index.row()));
          });
  // Focus can move without a change of selection, so the focused bit needs its own signal.
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (d_->listGuard) return;
            if (previous.isValid()) SyncItemState(d_->list->ItemAt(previous.row()));
            if (current.isValid()) SyncItemState(d_->list->ItemAt(current.row()));
          });
}

void CEvtabulaCtrl::BuildColumnItems() {
  // The records are rebuilt from the layout table, so widths, precisions and order numbers changed
  // since then return to their defaults.
  d_->columns.RemoveAll(true);
  const QString distance = QStringLiteral(" (") + DistanceUnitName(d_->textUnits) + QStringLiteral(")");
  const QString attenuation =
      QStringLiteral(" (") + AttenuationUnitName(d_->textUnits) + QStringLiteral(")");
  const QString decibel = QStringLiteral(" (dB)");
  for (int i = 0; i < kColumnCount; ++i) {
    auto* record = new CEventColumnItem;
    record->title = LoadString(kColumnLayouts[i].titleId);
    if (i == COL_LOCATION) record->title += distance;
    else if (i == COL_ATTENUATION) record->title += attenuation;
    else if (i == COL_REFLECTANCE || i == COL_INSERTION_LOSS || i == COL_CUMULATIVE_LOSS)
      record->title += decibel;
    // Equal to the index here, which is the natural order. SetColumnOrder later overwrites it with
    // the column wanted at this display position.
    record->columnId = i;
    record->precision = d_->precision;
    record->alignment = kColumnLayouts[i].alignment;
    record->width = kColumnLayouts[i].width;
    d_->columns.Add(record);
  }
}

namespace {

// Shows the columns in this order (order[v] is the column at display position v) when it is a
// permutation of the columns.
void SetColumnOrderArray(QHeaderView* header, const std::vector<int>& order) {
  const int n = header->count();
  if (static_cast<int>(order.size()) != n) return;
  std::vector<char> seen(static_cast<size_t>(n), 0);
  for (int column : order) {
    // One number out of range or one repeat rejects the whole order, and the header stays as it
    // was.
    if (column < 0 || column >= n || seen[static_cast<size_t>(column)]) return;
    seen[static_cast<size_t>(column)] = 1;
  }
  // Filling positions from left to right leaves the finished ones alone, since each section still
  // to be placed lies at v or beyond. For {2, 0, 1} the first step brings column 2 to the front
  // and the header already reads 2, 0, 1.
  for (int v = 0; v < n; ++v) header->moveSection(header->visualIndex(order[static_cast<size_t>(v)]), v);
}

// The inverse of SetColumnOrderArray: entry v is the logical column shown at display position v.
std::vector<int> GetColumnOrderArray(const QHeaderView* header) {
  std::vector<int> order;
  for (int v = 0; v < header->count(); ++v) order.push_back(header->logicalIndex(v));
  return order;
}

}  // namespace

void CEvtabulaCtrl::RebuildColumns() {
  CEvtabulaListView* list = d_->list;
  QHeaderView* header = list->header();
  const int n = d_->columns.GetCount();
  // RebuildList calls in with the guard already set, so the old value is put back at the end
  // instead of a plain false.
  const bool guard = d_->listGuard;
  d_->listGuard = true;
  std::vector<int> order;
  // From the third rebuild on, the order on screen is saved before the reset below, so columns the
  // user dragged stay where they are. If the column count has changed, order stays empty,
  // SetColumnOrderArray refuses it, and the natural order remains.
  if (d_->columnRebuilds >= 2 && header->count() == n) order = GetColumnOrderArray(header);
  // New columns come in their natural order.
  list->setColumnCount(n);
  for (int v = 0; v < n; ++v) header->moveSection(header->visualIndex(v), v);
  QTreeWidgetItem* titles = list->headerItem();
  for (int c = 0; c < n; ++c) {
    auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(c));
    header->setSectionHidden(c, false);
    titles->setText(c, record->title);
    titles->setTextAlignment(c, ToQtAlignment(record->alignment));
    // The resize signal this raises is ignored while listGuard is set, so OnSectionResized doesn't
    // write to the records being read here.
    header->resizeSection(c, record->width);
  }
  // The first two rebuilds take the order from the columnId of the records, which is how a value
  // given to SetColumnOrder reaches the header. After them the header itself is the source.
  if (d_->columnRebuilds < 2) {
    order.clear();
    for (int c = 0; c < n; ++c) order.push_back(static_cast<CEventColumnItem*>(d_->columns.GetAt(c))->columnId);
    ++d_->columnRebuilds;
  }
  SetColumnOrderArray(header, order);
  d_->listGuard = guard;
}

// Both '|' and ';' end a field, and the last field needs no separator. In "A|B;C" index 1 gives
// "B", 2 gives "C", and 3 or a negative index gives an empty text.
QString CEvtabulaCtrl::GetColumnTitle(int n) const {
  if (n < 0) return QString();
  QString field;
  int index = 0;
  for (QChar c : d_->reportTitleList) {
    if (c == QLatin1Char('|') || c == QLatin1Char(';')) {
      if (index == n) return field;
      ++index;
      field.clear();
    } else {
      field += c;
    }
  }
  return index == n ? field : QString();
}

void CEvtabulaCtrl::SetReportTitleList(const QString& value) {
  d_->reportTitleList = value;
  if (CEvtabulaListView* list = d_->list) {
    const bool guard = d_->listGuard;
    d_->listGuard = true;
    QStringList titles;
    for (int i = 0; i < d_->columnsProp; ++i) {
      const QString title = GetColumnTitle(i);
      // Empty fields are dropped and later titles move left, so a header section number here need
      // not equal the field number in the list of titles.
      if (!title.isEmpty()) titles << title;
    }
    list->setColumnCount(static_cast<int>(titles.size()));
    QHeaderView* header = list->header();
    for (int v = 0; v < header->count(); ++v) header->moveSection(header->visualIndex(v), v);
    for (int c = 0; c < titles.size(); ++c) {
      list->headerItem()->setText(c, titles[c]);
      list->headerItem()->setTextAlignment(c, ToQtAlignment(0));
      // The guard keeps this width out of the column records. RebuildColumns takes titles and
      // widths from those records, so it replaces what is set here.
      header->resizeSection(c, 1);
    }
    d_->listGuard = guard;
  }
  SetModifiedFlag();
  if (d_->autoReload) update();
}

int32_t CEvtabulaCtrl::SetPrecisionByColumn(int16_t sColumn, int16_t sPrecision) {
  // Precision runs from 0 to 8, and a refused call returns 0 and leaves the record alone. A valid
  // call changes the record only, not the texts already in the list.
  if (sPrecision < 0 || sPrecision > 8 || sColumn < 0 || sColumn >= d_->columnsProp) return 0;
  auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(sColumn));
  if (!record) return 0;
  record->precision = sPrecision;
  return 1;
}

int16_t CEvtabulaCtrl::SetColumnSizing(int16_t sColumnNumber, int32_t lWidth) {
  if (sColumnNumber < 0 || sColumnNumber >= kColumnCount || !d_->list) return -1;
  auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(sColumnNumber));
  if (!record) return -1;
  // Stored in the record only; the header takes it over at the next RebuildColumns.
  record->width = lWidth;
  return 0;
}

int16_t CEvtabulaCtrl::GetColumnSizing(int16_t sColumnNumber, int32_t* lWidth) {
  if (sColumnNumber < 0 || sColumnNumber >= d_->columnsProp || !lWidth) return -1;
  *lWidth = 0;
  if (!d_->list) return -1;
  // -2 tells a valid column that the header doesn't have at present from a bad argument or a
  // missing list, which give -1. The width is read from the header, not from the record.
  if (sColumnNumber >= d_->list->columnCount()) return -2;
  *lWidth = d_->list->header()->sectionSize(sColumnNumber);
  return 0;
}

QString CEvtabulaCtrl::GetColumnOrder() const {
  QStringList parts;
  if (d_->list)
    for (int column : GetColumnOrderArray(d_->list->header())) parts << QString::number(column);
  return parts.join(QLatin1Char(','));
}

void CEvtabulaCtrl::SetColumnOrder(const QString& value) {
  const QStringList parts = value.split(QLatin1Char(','));
  for (int i = 0; i < parts.size(); ++i)
    if (auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(i)))
      record->columnId = AToI(parts[i]);
  SetModifiedFlag();
}

void CEvtabulaCtrl::OnHeaderClicked(int column) {
  // A new column starts ascending, and a further click on the same one reverses it. The rebuild
  // doesn't wait for autoReload, unlike in SetSortingMethod.
  if (column != d_->sortColumn) {
    d_->sortColumn = static_cast<int16_t>(column);
    d_->descending = 0;
  } else {
    d_->descending = d_->descending ? 0 : 1;
  }
  RebuildList();
}

void CEvtabulaCtrl::OnSectionResized(int column, int /*oldWidth*/, int newWidth) {
  if (d_->listGuard || !d_->list) return;
  if (newWidth < d_->minColumnWidth) {
    // Setting the width back raises sectionResized again; the guard makes that nested call return
    // at once, and the record gets the corrected width below.
    d_->listGuard = true;
    d_->list->header()->resizeSection(column, d_->minColumnWidth);
    d_->listGuard = false;
    newWidth = d_->minColumnWidth;
  }
  if (column < d_->columnsProp)
    if (auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(column)))
      record->width = newWidth;
}

// ---- Rebuilding the list ----------------------------------------------------------------------

int32_t CEvtabulaCtrl::RebuildList() {
  CEvtabulaListView* list = d_->list;
  if (!list) return -1;
  // Clearing and refilling change selection, focus and section sizes. With the guard set the
  // handlers ignore those signals, so no event goes out for items being deleted.
  d_->listGuard = true;
  // The links are cut before clear() deletes the items, so no row is left pointing to a dead one.
  // Rows that are filtered out below keep null and -1.
  for (int32_t i = 0; i < d_->rows.GetCount(); ++i) {
    auto* row = static_cast<CEventRowItem*>(d_->rows.GetAt(i));
    row->listItem = nullptr;
    row->listPosition = -1;
  }
  list->clear();
  RebuildColumns();

  // Holds only pointers to rows that d_->rows holds as well. With one trace shown this copy is
  // sorted; otherwise the sort works on d_->rows itself and changes its order.
  MyCObList currentRows(false);
  MyCObList* source = &d_->rows;
  if (d_->showOnlyCurrentTrace) {
    CEventTraceItem* current = TraceAt(d_->currentTrace);
    // Without a current trace the list stays empty, with its columns set up, and the result is -1.
    if (!current) {
      list->setUpdatesEnabled(true);
      list->viewport()->update();
      d_->listGuard = false;
      return -1;
    }
    for (int32_t i = 0; i < d_->rows.GetCount(); ++i) {
      auto* row = static_cast<CEventRowItem*>(d_->rows.GetAt(i));
      if (row->trace == current) currentRows.Add(row);
    }
    source = &currentRows;
  }

  // The chosen column ascending, ties by trace name, then by number.
  g_sortKeySelector = 0;
  // The least important key is sorted first, so each later pass has to leave equal rows in the
  // order it found them. GetKey answers for the current selector, which therefore must be set
  // before each pass. Sorting by column 3 runs keys 0, 11 and 2.
  source->Sort(CompareMode{false, false, true});
  g_sortKeySelector = 11;
  source->ExchangeSort(CompareMode{});
  // SetSortingMethod stores any column number, so this range test also protects the table lookup.
  // Column 0 or a number out of range keeps the order by trace name and number.
  if (d_->sortColumn >= 1 && d_->sortColumn < kColumnCount) {
    const SortKey key = kSortKeys[d_->sortColumn];
    g_sortKeySelector = key.key;
    source->ExchangeSort(CompareMode{false, false, key.numeric});
  }
  g_sortKeySelector = 11;

  QList<QTreeWidgetItem*> items;
  const int32_t n = source->GetCount();
  items.reserve(n);
  for (int32_t k = 0; k < n; ++k) {
    // Descending order reads the sorted rows from the back, so ties are reversed too: with five
    // rows, k = 0 takes row 4.
    auto* row = static_cast<CEventRowItem*>(source->GetAt(d_->descending ? n - 1 - k : k));
    if (!d_->showEventsBeforeHOffset && !row->atOrAfterOffset) continue;
    BuildImageList(row->trace->colour);
    auto* item = new CListItem(this, row);
    for (int c = 0; c < kColumnCount; ++c) item->setText(c, row->ColumnText(c));
    const int typeImage = GetRowImage(row, COL_EVENT_TYPE);
    if (typeImage >= 0 && typeImage < static_cast<int>(d_->images.size()))
      item->setIcon(COL_EVENT_TYPE, d_->images[static_cast<size_t>(typeImage)]);
    row->listItem = item;
    // Taken before the append, so it equals the index the item is about to get. Skipped rows don't
    // count.
    row->listPosition = static_cast<int32_t>(items.size());
    items.append(item);
  }
  list->addTopLevelItems(items);

  list->setUpdatesEnabled(true);
  list->viewport()->update();
  d_->listGuard = false;
  // New items start with lastState 0. Recording their real state here, without events, keeps the
  // next SyncItemState from reporting a change that never happened.
  SyncAllItemStates();
  return 0;
}

int32_t CEvtabulaCtrl::Refresh() {
  if (!d_->list) return 0;
  RebuildList();
  SetModifiedFlag();
  // 1 means that a list exists, even when RebuildList found no current trace and left it empty.
  return 1;
}

int32_t CEvtabulaCtrl::Repaint(int32_t bReload) {
  if (bReload) {
    Refresh();
  } else {
    update();
    // The list paints on its viewport, a separate widget, so updating the control alone would not
    // redraw the rows.
    if (d_->list) d_->list->viewport()->update();
  }
  return 1;
}

void CEvtabulaCtrl::GetSortingMethod(int16_t* psCol, int32_t* pbAscending) {
  if (psCol) *psCol = d_->sortColumn;
  if (pbAscending) *pbAscending = d_->descending ? 0 : 1;
}

void CEvtabulaCtrl::SetSortingMethod(int16_t sCol, int32_t bAscending) {
  d_->sortColumn = sCol;
  d_->descending = bAscending ? 0 : 1;
  if (d_->autoReload) RebuildList();
}

int32_t CEvtabulaCtrl::RestoreSortMode() {
  SetModifiedFlag();
  if (d_->autoReload) update();
  return 0;
}

void CEvtabulaCtrl::SetFocus() {
  if (d_->list) d_->list->setFocus();
}

// ---- Icons ------------------------------------------------------------------------------------

int CEvtabulaCtrl::ImageBaseOf(uint32_t colour) const {
  // A COLORREF has a zero top byte, so it can't be mistaken for the -1 that marks a free slot.
  for (int s = 0; s < kColourSlots; ++s)
    if (d_->colourKeys[static_cast<size_t>(s)] == static_cast<int32_t>(colour))
      return d_->imageBases[static_cast<size_t>(s)];
  return -1;
}

void CEvtabulaCtrl::BuildImageList(uint32_t colour) {
  // A colour that already has its icons returns here, so RebuildList can call this for each row
  // without growing the image list.
  for (int s = 0; s < kColourSlots; ++s)
    if (d_->colourKeys[static_cast<size_t>(s)] == static_cast<int32_t>(colour)) return;
  for (int s = 0; s < kColourSlots; ++s) {
    if (d_->colourKeys[static_cast<size_t>(s)] != -1) continue;
    d_->colourKeys[static_cast<size_t>(s)] = static_cast<int32_t>(colour);
    // The base is the image count before the new set is appended. Images must therefore never be
    // removed or reordered while a slot refers to them. When all slots are taken nothing is added,
    // and rows of further colours go without icons.
    d_->imageBases[static_cast<size_t>(s)] = static_cast<int32_t>(d_->images.size());
    for (int bitmap : kIconBitmaps) d_->images.push_back(MakeRowIcon(bitmap, colour));
    return;
  }
}

int CEvtabulaCtrl::GetRowImage(const CEventRowItem* row, int column) {
  if (!row || !row->trace) return -1;
  int base = ImageBaseOf(row->trace->colour);
  if (base < 0) {
    BuildImageList(row->trace->colour);
    base = ImageBaseOf(row->trace->colour);
  }
  if (base < 0) return -1;
  if (column == COL_TRACE_NAME) return base + (row->trace->loadedMark ? 0 : 1);
  // This bit picks a second variant of the icon for types 1, 2, 4 and 64; the other types have a
  // single icon.
  const bool flagged = (static_cast<uint16_t>(row->flags) & 0x10) != 0;
  int offset;
  // The offsets run up to 17 and count into kIconBitmaps, so its order must match. A type 2 row
  // with a loss of -0.2 dB gets 4, or 13 when flagged; with a positive or absent loss it gets 3 or
  // 12.
  switch (row->type) {
    case 2: offset = (row->insertionLoss && *row->insertionLoss < 0.0) ? (flagged ? 13 : 4)
                                                                         : (flagged ? 12 : 3);
      break;
    case 64: offset = flagged ? 14 : 5; break;
    case 1: offset = flagged ? 15 : 6; break;
    case 3: offset = 7; break;
    case 4: offset = flagged ? 17 : 8; break;
    case 5: offset = 10; break;
    default: offset = 9; break;
  }
  return base + offset;
}

// ---- Selection, double click, highlight -------------------------------------------------------

void CEvtabulaCtrl::SyncItemState(CListItem* item) {
  if (!item || !d_->list) return;
  const uint8_t state = (item->isSelected() ? kStateSelected : 0) |
                        (d_->list->currentItem() == item ? kStateFocused : 0) |
                        (item->highlight ? kStateHighlighted : 0);
  // The selection and focus signals can both report one item; an unchanged state ends here and
  // raises nothing.
  if (state == item->lastState) return;
  // Stored before the event goes out, so a handler that comes back into this method finds the new
  // state.
  item->lastState = state;
  // Any change of state that leaves the item selected raises the event, not just the selection
  // itself: 0 to 1 does, and so does 1 to 3, when focus follows. 3 to 2 doesn't.
  if (!(state & kStateSelected) || !item->row || d_->listGuard) return;
  emit EventSelectionChange(static_cast<int16_t>(d_->list->IndexOf(item)),
                            static_cast<int16_t>(item->row->trace->slotIndex),
                            static_cast<int16_t>(item->row->elementIndex));
}

void CEvtabulaCtrl::SyncAllItemStates() {
  if (!d_->list) return;
  QTreeWidgetItem* current = d_->list->currentItem();
  for (int i = 0; i < d_->list->topLevelItemCount(); ++i) {
    CListItem* item = d_->list->ItemAt(i);
    item->lastState = (item->isSelected() ? kStateSelected : 0) |
                      (current == item ? kStateFocused : 0) |
                      (item->highlight ? kStateHighlighted : 0);
  }
}

void CEvtabulaCtrl::OnItemDoubleClicked(QTreeWidgetItem* item) {
  auto* listItem = static_cast<CListItem*>(item);
  // An item can outlive its row, so the row is tested before its trace is read.
  if (!listItem || !listItem->row || !d_->list) return;
  emit EventDblClck(static_cast<int16_t>(d_->list->IndexOf(listItem)),
                    static_cast<int16_t>(listItem->row->trace->slotIndex),
                    static_cast<int16_t>(listItem->row->elementIndex));
}

int32_t CEvtabulaCtrl::SetListItemSelected(int16_t sTraceIndex, int16_t sEventIndex,
                                           int32_t bFlag) {
  CEvtabulaListView* list = d_->list;
  // A current trace is required even when sTraceIndex names another one.
  if (!TraceAt(d_->currentTrace) || !TraceAt(sTraceIndex) || !list ||
      list->topLevelItemCount() == 0)
    return 0;
  int wanted = sEventIndex;
  bool replaced = false;
  CListItem* found = nullptr;
  for (int i = 0; i < list->topLevelItemCount() && !found; ++i) {
    CListItem* item = list->ItemAt(i);
    if (!item->row || item->row->trace->slotIndex != sTraceIndex) continue;
    // A negative event index is resolved at the first item of the trace, which is then compared as
    // well. With eventCount 12 and entriesBeforeWindow 3 the search is for number 9.
    if (wanted < 0 && !replaced) {
      wanted = item->row->trace->eventCount - item->row->trace->entriesBeforeWindow;
      replaced = true;
    }
    if (item->row->number == wanted) found = item;
  }
  if (!found) return 0;
  if (bFlag) {
    list->scrollToItem(found);
    list->selectionModel()->setCurrentIndex(list->indexFromItem(found),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
  } else {
    found->setSelected(false);
    // Deselecting leaves the item current, so the focus is taken away separately, with NoUpdate to
    // keep the selection as it is.
    if (list->currentItem() == found)
      list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  // While listGuard is clear, the selection signals have usually synchronised the item already,
  // and this call then finds nothing to do.
  SyncItemState(found);
  return 1;
}

int16_t CEvtabulaCtrl::GetSelectedItem(int16_t sStartItem, int16_t* psTraceIndex,
                                       int16_t* psEventIndex) {
  if (psTraceIndex) *psTraceIndex = -1;
  if (psEventIndex) *psEventIndex = -1;
  CEvtabulaListView* list = d_->list;
  if (!list) return -1;
  // The search begins after sStartItem, so -1 starts at the top and the returned index can be
  // passed back to continue.
  for (int i = std::max(0, sStartItem + 1); i < list->topLevelItemCount(); ++i) {
    CListItem* item = list->ItemAt(i);
    if (!item->isSelected()) continue;
    if (!item->row) return -1;
    if (psTraceIndex) *psTraceIndex = static_cast<int16_t>(item->row->trace->slotIndex);
    // Gives the row's number, the value SetListItemSelected searches for, whereas
    // EventSelectionChange reports elementIndex.
    if (psEventIndex) *psEventIndex = item->row->number;
    return static_cast<int16_t>(i);
  }
  return -1;
}

int16_t CEvtabulaCtrl::HighlightClosestEvent(int16_t sTraceIndex, int32_t lPosition,
                                             int16_t sOptions) {
  CEventTraceItem* current = TraceAt(d_->currentTrace);
  CEventTraceItem* trace = TraceAt(sTraceIndex);
  CEvtabulaListView* list = d_->list;
  if (!current || !trace || !list) return -1;

  bool haveNumber = false;
  int number = -1;
  // Option 2 just removes the mark. It needs no event table, never sets found, and so ends with -1
  // below.
  if (sOptions != 2) {
    auto table = std::make_unique<OtdrEventTable>();
    std::memset(table.get(), 0, sizeof(OtdrEventTable));
    const uint16_t got = OTDRGetEventTable(trace->handle, table.get());
    const int count = got == 0xFFFF ? 0 : std::min<int>(table->NumEntries, OTDR_MAX_TABLE_ENTRIES);
    if (count == 0) return -1;
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < count; ++i) {
      // Both values are 64 bits wide, so positions at opposite ends of the 32-bit range can't
      // overflow the subtraction.
      const int64_t position = TracePosition(table->Entries[i], current->horizontalOffset);
      const int64_t distance = std::llabs(position - lPosition);
      // The strict comparison keeps the earlier entry on a tie: for 1500 between entries at 1000
      // and 2000, the one at 1000 wins.
      if (best < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    // Turns the zero-based table index into a row number counted from 1. When the entries before
    // the window are hidden they don't count: index 4 with two such entries gives 3, and 5 when
    // they are shown.
    number = d_->showEventsBeforeHOffset ? best + 1 : best + 1 - current->entriesBeforeWindow;
    haveNumber = true;
  }

  CListItem* marked = nullptr;
  CListItem* found = nullptr;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    CListItem* item = list->ItemAt(i);
    if (item->highlight) marked = item;
    if (!found && haveNumber && item->row && item->row->number == number &&
        item->row->trace->slotIndex == sTraceIndex)
      found = item;
    if (sOptions == 2 && item->highlight) {
      item->highlight = false;
      SyncItemState(item);
    }
    // Option 3 also takes selection and focus from the other items. The match is set earlier in
    // the same pass, so the found item itself is spared.
    if (sOptions == 3 && item != found) {
      if (item->isSelected()) item->setSelected(false);
      if (list->currentItem() == item)
        list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  list->viewport()->update();
  // The closest entry may have no item, for instance when its row is filtered out. With options 0,
  // 1 and 3 an existing mark then stays in place.
  if (!found) return -1;
  const int foundIndex = list->IndexOf(found);
  if (marked == found) return static_cast<int16_t>(foundIndex);
  if (sOptions == 0 || sOptions == 3) {
    // The old mark goes before the new one is set, so at most one item carries it.
    if (marked) {
      marked->highlight = false;
      SyncItemState(marked);
    }
    found->highlight = true;
    SyncItemState(found);
    list->scrollToItem(found);
  } else if (sOptions == 1) {
    found->highlight = false;
    SyncItemState(found);
    if (marked) {
      marked->highlight = false;
      SyncItemState(marked);
    }
  }
  list->viewport()->update();
  return static_cast<int16_t>(foundIndex);
}

// ---- Reading the list back --------------------------------------------------------------------

int16_t CEvtabulaCtrl::GetEventLineCount() {
  return d_->list ? static_cast<int16_t>(d_->list->topLevelItemCount()) : 0;
}

int16_t CEvtabulaCtrl::GetEventLineText(int16_t sLine, char* Column1, char* Column2,
                                        char* Column3, char* Column4, char* Column5,
                                        char* Column6, char* Column7, char* Column8,
                                        char* Column9, char* Column10, char* Column11,
                                        char* Column12, char* Column13) {
  CEvtabulaListView* list = d_->list;
  // Lines count from 1 here, while the other members use list indexes from 0.
  if (!list || sLine < 1 || sLine > list->topLevelItemCount()) return 0;
  char cells[kColumnCount][kLineTextCellSize];
  std::memset(cells, 0, sizeof cells);
  QTreeWidgetItem* item = list->topLevelItem(sLine - 1);
  const int columns = std::min<int>(d_->columnsProp, list->columnCount());
  for (int c = 0; c < columns; ++c) {
    // Cells are filed by display position, so Column1 receives the leftmost column on screen. If
    // logical column 2 was dragged to the front, its text lands in cell 0.
    const int position = list->header()->visualIndex(c);
    if (position < 0 || position >= kColumnCount) continue;
    CopyToCell(item->text(c), cells[position], kLineTextCellSize);
  }
  char* out[kColumnCount] = {Column1, Column2, Column3, Column4, Column5, Column6, Column7,
                             Column8, Column9, Column10, Column11, Column12, Column13};
  // Null pointers are skipped. Any other buffer must hold kLineTextCellSize bytes, because the
  // whole cell is copied whatever the text length; columns not in the list come back filled with
  // zeros.
  for (int i = 0; i < kColumnCount; ++i)
    if (out[i]) std::memcpy(out[i], cells[i], kLineTextCellSize);
  return 1;
}

void CEvtabulaCtrl::OnDraw(QPainter* painter, const QRect& bounds) {
  if (!painter || !d_->list) return;
  QWidget* client = d_->list;
  const QSize size = client->size();
  // An empty widget would make the scale below divide by zero.
  if (size.isEmpty()) return;
  painter->save();
  // Moving before scaling keeps the offset in the caller's units. Width and height scale
  // independently: a 400 by 200 list drawn into 800 by 200 is stretched to double width only.
  painter->translate(bounds.topLeft());
  painter->scale(double(bounds.width()) / size.width(), double(bounds.height()) / size.height());
  client->render(painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  painter->restore();
}

}  // namespace evtabula
