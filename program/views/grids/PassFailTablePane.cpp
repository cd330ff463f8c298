/*
 * Turns the pass/fail table of one trace, or of all shown traces, into row objects and lists them
 * sorted by a chosen column. AddTraceFile converts the stored integers to display units and picks
 * a colour picture for the trace; FillList then sorts the rows, drops those not to be listed and
 * writes the cells. Sorting works through GetKey, which reads the static currentSortKey shared by
 * all rows, so FillList sets it before each sort that has a sort column. Column widths, order and
 * sorting are loaded in OnInitDialog and stored in OnDestroy.
 */
#include "views/grids/PassFailTablePane.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "views/grids/GridCommon.h"
#include "views/grids/GridStrings.h"
#include "otdr/ui/busy.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"

namespace kalviro {
namespace {

// Marks an unused entry of colourTable_. Entries are filled from the front, so the first free one
// ends a search.
constexpr uint32_t kFreeSlot = 0xFFFFFFFF;
constexpr int kKindAttenuation = 21, kKindLinkLength = 22;

struct ColumnLayout {
  int title, format, printWidth, printFlag, printOffset;
};
// The place in this array is the column's index, sort key and cell number, so a reordering here
// must be matched in GetKey, FillList and the "Location" special case for index 3.
constexpr ColumnLayout kColumnLayouts[CPassFailTablePane::kColumns] = {
    {93, 0, 28, 1, 1}, {67, 2, 5, 0, 2}, {68, 0, 20, 1, 1}, {69, 1, 14, 0, 2},
    {70, 1, 10, 0, 0}, {71, 1, 10, 0, 0}, {72, 2, 8, 1, 0},  {73, 2, 6, 0, 1}};

// What a table entry's kind means for its row. With noValues the value, limit and event are
// blanked; with noPosition the position is blanked too. Kind 200 thus still shows a location,
// while kind 1000 shows only its reason.
struct KindRow {
  int kind, reason;
  const char* unit;
  bool noValues, noPosition;
};
constexpr KindRow kKinds[] = {
    {10, 736, "dB", false, false},    {11, 807, "dB", false, false},
    {12, 737, "dB", false, false},    {13, 808, "dB", false, false},
    {20, 809, "dB", false, false},    {21, 739, "dB/km", false, false},
    {22, 740, "km", false, false},    {23, 810, "dB", false, false},
    {24, 738, "dB", false, false},    {30, 811, "dB", false, false},
    {200, 741, "", true, false},      {201, 812, "", true, false},
    {220, 813, "", true, false},      {1000, 814, "", true, true},
    {1002, 815, "", true, true}};

std::string LocationHeader() { return GridStr(69) + " (" + GetLengthUnitName() + ")"; }

} // namespace

int32_t CPassFailTableRow::currentSortKey = 1;

// Zero-padded so that text order equals number order: position 2 gives "00002", which sorts before
// "00010". displayPosition has to be up to date before the columns are sorted.
const char* CPassFailTableColumn::GetKey() const {
  key_ = Format("%05d", displayPosition);
  return key_.c_str();
}

// Numbers are padded to a fixed width because the key is text: 2.5 becomes "0002.50000" and 10
// becomes "0010.00000", so 2.5 comes first. The text lives in the row's own key member, so the
// returned pointer holds only until the next GetKey call on the same row.
const char* CPassFailTableRow::GetKey() const {
  switch (currentSortKey) {
    case 0: key = file ? file->label : std::string(); break;
    case 2: key = reason; break;
    case 3: key = Format("%010.5f", double(position)); break;
    case 4: key = Format("%010.5f", double(value)); break;
    case 5: key = Format("%010.5f", double(limit)); break;
    case 6: key = unit; break;
    case 7: key = Format("%05d", eventIndex); break;
    default: key = Format("%05d", number); break;
  }
  return key.c_str();
}

int32_t CPassFailTableRow::TableRow() const {
  // The test counts events only; the event table's rows hold the landmarks too.
  if (eventIndex == -1) return -1;
  return file ? file->TableRowOfEvent(eventIndex) : eventIndex;
}

// With events before the horizontal offset shown, the table row is returned as it is. Otherwise
// the count starts at the offset: row 5 with 2 events before the offset gives 3, which FillList
// prints as 4.
int32_t CPassFailTableRow::GetEventNumber() const {
  CGridHost& host = GridHost();
  const int32_t row = TableRow();
  if (host.ShowEventsBeforeHOffset()) return row;
  const int32_t offset = host.EvtGetHorizontalOffset(file);
  if (position == -1.0f) return -1;
  // The offset is in millionths of the position's unit. A row up to 0.01 before the offset passes
  // this check: position 1.995 with offset 2000000 differs by -0.005 and is kept, while 1.98 is
  // dropped.
  if (double(position) - offset * 1e-6 < -0.01) return -2;
  if (row == -1) return -1;
  const int32_t n = row - (file ? file->eventsBeforeOffset : 0);
  return n < 0 ? -2 : n;
}

std::string CPassFailTableRow::GetLocationText() const {
  if (position == -1.0f) return std::string();
  const int32_t offset = GridHost().EvtGetHorizontalOffset(file);
  // Cut to whole millionths before any unit conversion. Position 12.345 with offset 2000000 leaves
  // 10345000, shown as 10.345 in km.
  double d = std::trunc(double(position) * 1e6 - offset) * 1e-6;
  const int unit = AppContext::Get().lengthUnit;
  if (unit == kUnitKft) d *= 3.280839895013123;
  else if (unit == kUnitMi) d *= 0.6213727366498067;
  return Format("%.3lf", d);
}

// Gives empty text for the marker -1, and three decimals otherwise. Attenuation is a loss per
// length, so a shorter unit divides it: 0.328 dB/km becomes 0.100 dB/kft. A link length arrives in
// metres and is scaled to the chosen unit: 12345.678 shows as 12.346 km. Other kinds are not
// converted.
static std::string MeasureText(int32_t kind, float number) {
  if (number == -1.0f) return std::string();
  double v = number;
  const int unit = AppContext::Get().lengthUnit;
  if (kind == kKindAttenuation) {
    if (unit == kUnitKft) v /= 3.28084;
    else if (unit == kUnitMi) v /= 0.62137276;
  } else if (kind == kKindLinkLength) {
    v *= unit == kUnitKft ? 3.28084 * 0.001 : unit == kUnitMi ? 0.0006213728 : 0.001;
  }
  return Format("%.3f", v);
}

std::string CPassFailTableRow::GetValueText() const { return MeasureText(kind, value); }
std::string CPassFailTableRow::GetLimitText() const { return MeasureText(kind, limit); }

// Chosen by kind at the moment of display, so the attenuation and length units follow the current
// setting; the row's unit member serves as the sort key only.
std::string CPassFailTableRow::GetUnitText() const {
  switch (kind) {
    case 10: case 12: case 24: return "dB";
    case kKindAttenuation: return GetAttenuationUnitName();
    case kKindLinkLength: return GetLengthUnitName();
    default: return std::string();
  }
}

// ---- the page ------------------------------------------------------------------------------

CPassFailTablePane::CPassFailTablePane(QWidget* parent) : CViewPane(kTemplateId, kPageId, parent) {
  caption = frameCaption = GridStr(777);
  // Both arrays have no initialiser of their own, and FindColourImage relies on the free marker to
  // know where to stop.
  colourTable_.fill(kFreeSlot);
  imageOfColour_.fill(-1);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setIconSize(QSize(16, 16));
  list_->header()->setSectionsMovable(true);
  list_->header()->setSectionsClickable(true);
  list_->header()->setStretchLastSection(false);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
  connect(list_, &QTreeWidget::itemClicked, this, [this] { OnItemClick(); });
  OnCommand(kEditCopy, [this] { Copy(); });
  OnCommand(kFont, [] { GridHost().TableFontCommand(); });
}

CPassFailTablePane::~CPassFailTablePane() {
  if (HasWindow()) OnDestroy();
}

// Searches by index rather than by place, because SortColumnsByDisplayPosition reorders columns_
// once headers have been dragged.
CPassFailTableColumn* CPassFailTablePane::ColumnByIndex(int32_t index) const {
  for (int32_t i = 0; i < columns_.GetCount(); ++i) {
    auto* c = static_cast<CPassFailTableColumn*>(columns_.GetAt(i));
    if (c->index == index) return c;
  }
  return nullptr;
}

CPassFailTableColumn* CPassFailTablePane::SortColumn() const {
  for (int32_t i = 0; i < columns_.GetCount(); ++i) {
    auto* c = static_cast<CPassFailTableColumn*>(columns_.GetAt(i));
    if (c->sorted) return c;
  }
  return nullptr;
}

bool CPassFailTablePane::OnInitDialog() {
  list_->setGeometry(rect());
  const Profile& profile = Profile::App();
  QStringList titles;
  for (int k = 0; k < kColumns; ++k) {
    auto* c = new CPassFailTableColumn;
    const ColumnLayout& layout = kColumnLayouts[k];
    c->title = k == 3 ? LocationHeader() : GridStr(layout.title);
    c->format = layout.format;
    c->printWidth = layout.printWidth;
    c->printFlag = layout.printFlag;
    c->printOffset = layout.printOffset;
    c->index = c->sortKey = c->displayPosition = k;
    c->width = profile.GetInt(section, Format("ColWidth_%02d", k), 100);
    columns_.Add(c);
    titles << Q(c->title);
  }
  reverseSort = profile.GetInt(section, "ReverseSort", 0) != 0;
  // A stored column outside the eight names none: no column is the sort column then.
  if (CPassFailTableColumn* c = ColumnByIndex(profile.GetInt(section, "SortedColumn", 0))) c->sorted = 1;
  list_->setColumnCount(kColumns);
  list_->setHeaderLabels(titles);
  for (int k = 0; k < kColumns; ++k) {
    const CPassFailTableColumn* c = ColumnByIndex(k);
    list_->header()->resizeSection(k, c->width);
    const Qt::Alignment align = c->format == 1 ? Qt::AlignRight : c->format == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    list_->headerItem()->setTextAlignment(k, align | Qt::AlignVCenter);
  }
  const std::string order = profile.GetString(section, "Column Order Array", "");
  if (!order.empty()) {
    // The defaults stand in for numbers the text lacks. A stored "002" alone yields 2, 1, 2, 3 and
    // so on, which names column 2 twice and is therefore rejected below.
    int v[kColumns] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::sscanf(order.c_str(), "%03d %03d %03d %03d %03d %03d %03d %03d", &v[0], &v[1], &v[2], &v[3],
                &v[4], &v[5], &v[6], &v[7]);
    // Only an order that names each column once is applied.
    bool used[kColumns] = {};
    bool valid = true;
    for (int k = 0; k < kColumns && valid; ++k) {
      valid = v[k] >= 0 && v[k] < kColumns && !used[v[k]];
      if (valid) used[v[k]] = true;
    }
    if (valid)
      for (int k = 0; k < kColumns; ++k) {
        // Places are settled from left to right. Moving a section to place k shifts only sections
        // at k or further right, so the ones already placed stay put.
        list_->header()->moveSection(list_->header()->visualIndex(v[k]), k);
        ColumnByIndex(v[k])->displayPosition = k;
      }
  }
  // Comes last because filling the list needs the columns, their formats and the sort column.
  if (CKLFile* current = AppContext::Get().currentTrace) AddTraceFile(current, true);
  return true;
}

// Runs once: the destructor calls it too, and destroyed_ makes a second call return before
// writing. The header is read here, so list_ must still exist.
void CPassFailTablePane::OnDestroy() {
  if (destroyed_ || !HasWindow()) return;
  destroyed_ = true;
  Profile& profile = Profile::App();
  std::string order;
  for (int k = 0; k < kColumns; ++k) {
    profile.WriteInt(section, Format("ColWidth_%02d", k), list_->header()->sectionSize(k));
    // Stores the column index found at each visible place, from left to right, as in "000 002
    // 001". OnInitDialog reads the same three-digit layout.
    order += Format(k ? " %03d" : "%03d", list_->header()->logicalIndex(k));
  }
  profile.WriteString(section, "Column Order Array", order);
  profile.WriteInt(section, "ReverseSort", reverseSort ? 1 : 0);
  const CPassFailTableColumn* sorted = SortColumn();
  profile.WriteInt(section, "SortedColumn", sorted ? sorted->index : 0);
}

void CPassFailTablePane::resizeEvent(QResizeEvent* event) {
  CViewPane::resizeEvent(event);
  list_->setGeometry(rect());
}

// Returns -1 for a colour without a picture. FillList then leaves the row without an icon, which
// is also the outcome once all 200 slots are taken.
int32_t CPassFailTablePane::FindColourImage(uint32_t colour) const {
  for (int i = 0; i < kColourSlots; ++i) {
    if (colourTable_[i] == kFreeSlot) return -1;
    if (colourTable_[i] == colour) return imageOfColour_[i];
  }
  return -1;
}

void CPassFailTablePane::AddColourImage(uint32_t colour) {
  for (int i = 0; i < kColourSlots; ++i) {
    if (colourTable_[i] == colour) return;
    if (colourTable_[i] != kFreeSlot) continue;
    using otdr::ui::PaletteSysColor;
    const uint32_t window = PaletteSysColor(otdr::ui::COLOR_WINDOW);
    // The border must stand out from both the window and the bar. If the system colour matches
    // either, a mid grey is used, and a lighter grey if the window itself is that mid grey.
    uint32_t border = PaletteSysColor(otdr::ui::COLOR_INACTIVEBORDER);
    if (border == window || border == colour) border = 0x808080;
    if (border == window) border = 0xC0C0C0;
    // The picture: a bar in the trace colour with a border, on the window colour.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(otdr::ui::ToQColor(window));
    for (int y = 4; y <= 11; ++y)
      for (int x = 1; x <= 14; ++x) {
        const bool edge = y == 4 || y == 11 || x == 1 || x == 14;
        image.setPixelColor(x, y, otdr::ui::ToQColor(edge ? border : colour));
      }
    images_.push_back(image);
    colourTable_[i] = colour;
    // The number equals the picture's place in images_, because both grow by one together.
    imageOfColour_[i] = imageCount_++;
    return;
  }
}

// With single set, the file replaces all rows and the list is filled at once. Without it the rows
// are only appended, and the caller has to run FillList after the last file, as FillFromTableView
// does.
void CPassFailTablePane::AddTraceFile(CKLFile* file, bool single) {
  if (single) rows_.RemoveAll(true);
  if (!file) return;
  int32_t image = FindColourImage(file->GetColor());
  if (image < 0) {
    AddColourImage(file->GetColor());
    image = FindColourImage(file->GetColor());
  }
  const OtdrPassFailTable& table = file->passFailTable;
  // The count comes from the table itself, so it is held within the array's bounds before it is
  // used as a loop limit.
  const int rows = std::clamp<int>(table.RowCount, 0, OTDR_MAX_PASSFAIL_ROWS);
  for (int n = 0; n < rows; ++n) {
    const OtdrPassFailRow& entry = table.Rows[n];
    if (entry.Kind == 0) continue;
    auto* row = new CPassFailTableRow;
    // Numbered by place in the table, so skipped entries leave gaps: if the second of three has
    // kind 0, the rows are 1 and 3.
    row->number = n + 1;
    row->kind = entry.Kind;
    row->eventIndex = entry.EventIndex;
    row->position = static_cast<float>(entry.Position * 1e-6);
    row->limit = static_cast<float>(entry.Limit * 0.001);
    row->value = static_cast<float>(entry.Value * 0.001);
    row->file = file;
    row->image = image;
    // A kind that is not in kKinds keeps its numbers but gets no reason text.
    for (const KindRow& k : kKinds) {
      if (k.kind != row->kind) continue;
      row->reason = GridStr(k.reason);
      row->unit = k.unit;
      if (k.noValues) {
        row->value = row->limit = -1.0f;
        row->eventIndex = -1;
      }
      if (k.noPosition) row->position = -1.0f;
    }
    rows_.Add(row);
  }
  if (single) FillList();
}

// Rebuilds the list from rows_ without reading the files again, so a change of sorting needs
// nothing more than this call.
void CPassFailTablePane::FillList() {
  list_->clear();
  if (rows_.GetCount() == 0) return;
  // Without a sort column the last key used stays in force; at program start that is 1, the row
  // number.
  if (const CPassFailTableColumn* sorted = SortColumn()) CPassFailTableRow::currentSortKey = sorted->sortKey;
  rows_.Sort(false, false, false);
  const int32_t n = rows_.GetCount();
  for (int32_t k = 0; k < n; ++k) {
    // Rows are always sorted ascending; the reverse order comes from reading them from the end.
    // With 5 rows, k = 0 takes row 4.
    auto* row = static_cast<CPassFailTableRow*>(rows_.GetAt(reverseSort ? n - 1 - k : k));
    const int32_t event = row->GetEventNumber();
    // A row before the offset stays in rows_ but gets no item.
    if (event == -2) continue;
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, Q(row->file ? row->file->label : std::string()));
    if (row->image >= 0 && row->image < static_cast<int32_t>(images_.size()))
      item->setIcon(0, QIcon(QPixmap::fromImage(images_[row->image])));
    item->setText(1, QString::number(row->number));
    item->setText(2, Q(row->reason));
    item->setText(3, Q(row->GetLocationText()));
    item->setText(4, Q(row->GetValueText()));
    item->setText(5, Q(row->GetLimitText()));
    item->setText(6, Q(row->GetUnitText()));
    item->setText(7, event == -1 ? QString() : QString::number(event + 1));
    for (int c = 0; c < kColumns; ++c) {
      const CPassFailTableColumn* col = ColumnByIndex(c);
      const int format = col ? col->format : 0;
      item->setTextAlignment(c, (format == 1 ? Qt::AlignRight : format == 2 ? Qt::AlignHCenter : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
    }
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(row)));
  }
}

void CPassFailTablePane::FillFromTableView() {
  rows_.RemoveAll(true);
  for (CKLFile* f : GridHost().ShownFiles()) AddTraceFile(f, false);
  FillList();
}

void CPassFailTablePane::ShowTraceFile(CKLFile* file) {
  // The items point into rows_, so the list is cleared right along with the rows, before the early
  // return below can leave it showing old entries.
  rows_.RemoveAll(true);
  list_->clear();
  if (!file) file = AppContext::Get().currentTrace;
  if (!file) return;
  AddTraceFile(file, true);
}

void CPassFailTablePane::SortColumnsByDisplayPosition() {
  for (int32_t i = 0; i < columns_.GetCount(); ++i) {
    auto* c = static_cast<CPassFailTableColumn*>(columns_.GetAt(i));
    // The header knows where the columns were dragged to; the keys for the sort below are built
    // from this value.
    c->displayPosition = list_->header()->visualIndex(c->index);
  }
  columns_.Sort(false, false, false);
}

// The length unit may have changed since the last call, so the location title is rebuilt before
// the current trace is loaded again.
void CPassFailTablePane::Refresh() {
  if (!HasWindow()) return;
  if (CPassFailTableColumn* c = ColumnByIndex(3)) c->title = LocationHeader();
  list_->headerItem()->setText(3, Q(LocationHeader()));
  SortColumnsByDisplayPosition();
  ShowTraceFile(nullptr);
}

// A click on the sort column flips the direction; a click on another column makes it the only sort
// column and starts ascending.
void CPassFailTablePane::OnColumnClick(int column) {
  CPassFailTableColumn* clicked = ColumnByIndex(column);
  if (!clicked) return;
  if (clicked->sorted) {
    reverseSort = !reverseSort;
  } else {
    for (int32_t i = 0; i < columns_.GetCount(); ++i)
      static_cast<CPassFailTableColumn*>(columns_.GetAt(i))->sorted = 0;
    reverseSort = 0;
    clicked->sorted = 1;
  }
  FillList();
}

// Selects the row's event in the other views, making its trace the current one first if needed.
// Rows without an event, such as those of kinds marked noValues, are ignored.
void CPassFailTablePane::OnItemClick() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
  if (!item) return;
  auto* row = reinterpret_cast<CPassFailTableRow*>(item->data(0, Qt::UserRole).value<quintptr>());
  if (!row || !row->file) return;
  otdr::ui::WaitCursor wait;
  CGridHost& host = GridHost();
  if (row->eventIndex == -1 || !host.EventTableControlExists() || !host.PlotControlExists()) return;
  // File and table row are taken out before AddFileToViews is called, and the row is not read
  // after it: a Refresh in the meantime would empty rows_.
  CKLFile* file = row->file;
  const int32_t element = row->TableRow();
  if (element == -1) return;
  if (file != AppContext::Get().currentTrace) host.AddFileToViews(file, true, true, false);
  // Event numbers apply to the current trace, so nothing is marked if the switch did not take
  // place.
  if (file != AppContext::Get().currentTrace) return;
  if (host.EventTablePageExists()) {
    if (host.ZoomToEventFlag()) host.ZoomToEvent(-1, file->eventTableIndex, element);
    else host.MoveMarkerToEvent(-1, file->eventTableIndex, element);
  }
  host.HighlightClosestEvent(file->eventTableIndex, 0, 2);
}

void CPassFailTablePane::contextMenuEvent(QContextMenuEvent* event) {
  RunPaneMenu(this, {MenuItem(kFont, GridStr(2088)), MenuItem(kEditCopy, GridStr(2083))}, event->globalPos());
  event->accept();
}

// Copies the listed rows in their sorted order, without a header line. Cells go out in column
// index order, even if the headers were dragged. The widths are minimums, so longer text is not
// cut.
void CPassFailTablePane::Copy() {
  std::string text;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    std::string cells[kColumns];
    for (int c = 0; c < kColumns; ++c) cells[c] = Utf8ToCp1252(item->text(c).toStdString());
    // Padded in the file's single-byte characters, so accented letters count once.
    text += Cp1252ToUtf8(Format("%-30s\t%4s\t%-20s\t%11s\t%10s\t%10s\t%5s\t%4s\r\n", cells[0].c_str(),
                                cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), cells[4].c_str(),
                                cells[5].c_str(), cells[6].c_str(), cells[7].c_str()));
  }
  CopyTextToClipboard(text);
}

void CPassFailTablePane::SetFont(const LogFont* lf) {
  if (!lf) return;
  KeepFont(*lf, section);
  list_->setFont(*font);
}

} // namespace kalviro
