// Rows of a trace: one per entry of its merged event table, with the texts of every column.
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>

#include "ctrl_data.h"
#include "ini/private_profile.h"
#include "text.h"

namespace evtabula {

// Shared by all rows of the process: it picks the text GetKey returns, so it has to be set before
// a sort is started.
int g_sortKeySelector = 11;

namespace {

// While empty, ProfileFileName falls back to a file in the user's configuration directory.
QString g_profileFileName;

// The trace's horizontal offset; a trace without points has none.
int32_t HorizontalOffsetOf(OTDRHANDLE handle) {
  if (OTDRGetNumberOfPoints(handle) <= 0) return 0;
  const int32_t offset = OTDRGetHorizontalOffset(handle);
  return offset;
}

QString TypeText(int16_t type) {
  switch (type) {
    case 1: return LoadString(206);
    case 2: return LoadString(210);
    case 3: return LoadString(207);
    case 4: return LoadString(208);
    case 5: return LoadString(220);
    case 64: return LoadString(205);
    default: return LoadString(209);
  }
}

// The first matching bit wins, so flags 0x3 give only "Added". Without any of the three bits the
// text is empty.
QString InformationText(int16_t flags) {
  const auto f = static_cast<uint16_t>(flags);
  if (f & 0x1) return LoadString(221);
  if (f & 0x2) return LoadString(222);
  if (f & 0x10) return LoadString(223);
  return QString();
}

// Millimetres become kilometres, thousands of feet or miles: 5,000,000 gives 5.0 for unit 0, and
// 1,609,340 gives 1.0 for unit 2. An unknown unit gives 0.
double ToDisplayDistance(int64_t millimetres, int32_t units) {
  double value;
  switch (units) {
    case 0: value = double(millimetres) * 1e-6; break;
    case 1: value = double(millimetres) / 304800.0; break;
    case 2: value = double(millimetres) / 1609340.0; break;
    default: return 0.0;
  }
  return RoundTo4(value);
}

// Multiplies where ToDisplayDistance divides, because the length is in the denominator: 2e-7 dB
// per millimetre becomes 0.2 for unit 0.
double ToDisplayAttenuation(double dbPerMillimetre, int32_t units) {
  double value;
  switch (units) {
    case 0: value = dbPerMillimetre * 1000000.0; break;
    case 1: value = dbPerMillimetre * 304800.0; break;
    case 2: value = dbPerMillimetre * 1609340.0; break;
    default: return 0.0;
  }
  return RoundTo4(value);
}

// A distance of 0 or more as a number, anything below as the dash placeholder.
QString DistanceText(int64_t distance, int32_t units, int precision) {
  if (distance < 0) return DashPlaceholder(precision);
  return FormatFixed(ToDisplayDistance(distance, units), 6, precision);
}

// A position less than 100 below the largest int32 is not accepted as a fibre end. The subtraction
// is done in 64 bits so that a negative position cannot overflow it.
bool FarFromMax(int32_t position) { return int64_t(0x7FFFFFFF) - int64_t(position) >= 100; }

}  // namespace

QString CEvtabulaCtrl::ProfileFileName() {
  if (!g_profileFileName.isEmpty()) return g_profileFileName;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("evtabulx.ini"));
}

void CEvtabulaCtrl::SetProfileFileName(const QString& path) { g_profileFileName = path; }

// The keys are the displayed texts, not the stored numbers. Numeric sorting therefore works on
// rounded values, and a dash placeholder reads as 0. A selector without a case gives every row the
// same empty key.
QString CEventRowItem::GetKey() const {
  switch (g_sortKeySelector) {
    case 0: return numberText;
    case 1: return typeText;
    case 2: return locationText;
    case 3: return distancePrevText;
    case 4: return distanceEndText;
    case 7: return attenuationText;
    case 8: return insertionLossText;
    case 9: return cumulativeLossText;
    case 10: return reflectanceText;
    case 11: return traceNameText;
    case 12: return informationText;
    case 13: return comment;
    case 14: return spliceBox;
    default: return QString();
  }
}

QString CEventRowItem::ColumnText(int column) const {
  switch (column) {
    case COL_TRACE_NAME: return traceNameText;
    case COL_NUMBER: return numberText;
    case COL_EVENT_TYPE: return typeText;
    case COL_LOCATION: return locationText;
    case COL_REFLECTANCE: return reflectanceText;
    case COL_INSERTION_LOSS: return insertionLossText;
    case COL_ATTENUATION: return attenuationText;
    case COL_CUMULATIVE_LOSS: return cumulativeLossText;
    case COL_COMMENT: return comment;
    case COL_INFORMATION: return informationText;
    case COL_DIST_PREV: return distancePrevText;
    case COL_SPLICE_BOX: return spliceBox;
    case COL_DIST_END: return distanceEndText;
    default: return QString();
  }
}

int CEvtabulaCtrl::PrecisionOfColumn(int column) const {
  // Columns are reached through the records below the Columns property; a column beyond it
  // takes the control's precision.
  if (column < d_->columnsProp) {
    // A missing record also falls through to the control's precision.
    if (auto* record = static_cast<CEventColumnItem*>(d_->columns.GetAt(column)))
      return record->precision;
  }
  return d_->precision;
}

// Deletes the rows of one trace. With fromList their list items are deleted too; otherwise the
// items stay, detached from their rows.
void CEvtabulaCtrl::RemoveRowsOf(CEventTraceItem* item, bool fromList) {
  const bool guard = d_->listGuard;
  // The earlier guard value is put back at the end, so a call made under a guard leaves it set,
  // and only the outermost call synchronises the item states.
  d_->listGuard = true;
  // Walking backwards keeps the indexes still to be visited valid while rows are removed.
  for (int32_t i = d_->rows.GetCount() - 1; i >= 0; --i) {
    auto* row = static_cast<CEventRowItem*>(d_->rows.GetAt(i));
    if (!row || row->trace != item) continue;
    if (CListItem* listItem = row->listItem) {
      // The row is deleted below, so a list item that survives must not keep pointing at it.
      listItem->row = nullptr;
      if (fromList) delete listItem;
    }
    d_->rows.RemoveAt(i, true);
  }
  d_->listGuard = guard;
  if (!guard) SyncAllItemStates();
}

// Replaces all rows of a trace: reads its event table, works out offset, numbering base and fibre
// end, then formats one row per entry. The later steps need the earlier ones, since every distance
// depends on the offset and the end. A trace without a handle keeps the rows it has.
void CEvtabulaCtrl::BuildTraceRows(CEventTraceItem* item) {
  if (!item) return;
  // Drawing stays off until the next list rebuild, so many traces do not repaint row by row.
  if (d_->list) d_->list->setUpdatesEnabled(false);
  if (!item->handle) return;

  RemoveRowsOf(item, false);

  auto table = std::make_unique<OtdrEventTable>();
  // Zeroed because the event and landmark counts are copied from the table even when the read
  // reports failure.
  std::memset(table.get(), 0, sizeof(OtdrEventTable));
  const uint16_t got = OTDRGetEventTable(item->handle, table.get());
  // A return of 0xFFFF means no table, hence no rows. The cap keeps the loops below within the
  // table's entry limit.
  int count = got == 0xFFFF ? 0 : std::min<int>(table->NumEntries, OTDR_MAX_TABLE_ENTRIES);
  const OTDRHANDLE handle = item->handle;
  item->horizontalOffset = HorizontalOffsetOf(handle);
  item->eventCount = table->NumEvents;
  item->landmarkCount = table->NumLandmarks;
  item->entryCount = count;
  item->entriesBeforeWindow = 0;

  const QByteArray profile = QFile::encodeName(ProfileFileName());
  const auto tolerance = static_cast<int32_t>(
      ini::GetPrivateProfileInt("HOffset", "A-HOffset-Tol.", 10000, profile.constData()));
  // With an offset of 50,000 and a tolerance of 10,000, entries below 40,000 count as lying before
  // the window. The loop below stops at the first entry that does not, so it counts only the
  // leading run of the table.
  const int64_t window = int64_t(item->horizontalOffset) - int64_t(tolerance);
  for (int i = 0; i < count && TracePosition(table->Entries[i], item->horizontalOffset) < window; ++i)
    ++item->entriesBeforeWindow;

  // The end moves with edits of the trace (a declared end, a new refractive index, a deleted
  // event measured again): it is read again with every build.
  item->fibreEnd = -1;
  {
    OtdrTotalFiberInfo total{};
    OTDRGetTotalFiberInfo(handle, &total);
    if (total.TotalLength != 0) {
      item->fibreEnd = int32_t(int64_t(total.TotalLength) + HorizontalOffsetOf(handle));
    } else {
      // Without a total length the end comes from the first fibre-end event, then from the largest
      // position met before the search stopped, and is 0 when neither is usable.
      int32_t largest = 0;
      const OtdrEventTableElement* end = nullptr;
      for (int i = 0; i < count; ++i) {
        if (table->Entries[i].Type == OTDR_TYPE_FIBER_END) {
          end = &table->Entries[i];
          break;
        }
        const int64_t at = TracePosition(table->Entries[i], item->horizontalOffset);
        largest = int32_t(std::clamp<int64_t>(std::max<int64_t>(largest, at), INT32_MIN, INT32_MAX));
      }
      if (end && end->Position != 0 && FarFromMax(end->Position))
        item->fibreEnd = end->Position;
      else if (largest != 0 && FarFromMax(largest))
        item->fibreEnd = largest;
      else
        item->fibreEnd = 0;
    }
  }

  const int32_t units = d_->textUnits;
  for (int i = 0; i < count; ++i) {
    const OtdrEventTableElement& e = table->Entries[i];
    const int64_t at = TracePosition(e, item->horizontalOffset);
    auto* row = new CEventRowItem;
    row->landmarkNumber = e.LandmarkNumber;
    row->eventNumber = e.EventNumber;
    row->type = e.Type;
    // Ties the row to its entry in the table just read.
    row->elementIndex = static_cast<uint16_t>(i);
    row->trace = item;
    row->landmarkValues[0] = e.LandmarkValue1;
    row->landmarkValues[1] = e.LandmarkValue2;
    row->flags = e.Flags;
    row->comment = FromCp1252(e.Reference, sizeof e.Reference);
    row->spliceBox = FromCp1252(e.SpliceBox, sizeof e.SpliceBox);
    row->typeText = TypeText(e.Type);
    row->informationText = InformationText(e.Flags);
    row->traceNameText = d_->showTraceName ? item->shortName : QString();
    row->position = e.Position;

    // Landmarks leave these values unset, which shows as blank text below, unlike a zero, which
    // shows as dashes in the loss and attenuation columns.
    if (e.Type != OTDR_TYPE_LANDMARK) {
      if (e.Type == OTDR_TYPE_FIBER_END) {
        row->attenuation = 0.0;
        row->insertionLoss = 0.0;
      } else {
        // A raw 200 becomes 2e-7 dB per millimetre, shown as 0.2 for unit 0. A raw insertion loss
        // of 350 becomes 0.35.
        row->attenuation = double(e.Attenuation) * 1e-9;
        row->insertionLoss = double(e.InsertionLoss) * 0.001;
      }
      // Other event types keep the reflectance unset, so their cell stays blank.
      if (e.Type == OTDR_TYPE_REFLECTIVE || e.Type == OTDR_TYPE_FIBER_END)
        row->reflectance = double(e.Reflectance) * 0.001;
      row->cumulativeLoss = double(e.CumulativeLoss);
      for (int k = 0; k < 3; ++k) row->markers[k] = e.ReflectanceMarkers[k];
      for (int k = 0; k < 4; ++k) row->markers[3 + k] = e.SpliceMarkers[k];
    }
    row->atOrAfterOffset = at >= item->horizontalOffset ? 1 : 0;

    // With earlier events hidden, numbering starts at the window: if two entries lie before it,
    // the table is numbered -1, 0, 1, 2 and so on.
    const int number = d_->showEventsBeforeHOffset ? i + 1 : i + 1 - item->entriesBeforeWindow;
    row->number = static_cast<int16_t>(number);
    row->numberText = QString::number(row->number);

    // Number 1 has no predecessor to measure from, even when hidden entries precede it; -1 makes
    // DistanceText show dashes. The test on i also keeps the index i - 1 within the table.
    row->distancePrev =
        (row->number == 1 || i == 0)
            ? -1
            : int32_t(at - TracePosition(table->Entries[i - 1], item->horizontalOffset));
    row->distancePrevText = DistanceText(row->distancePrev, units, PrecisionOfColumn(COL_DIST_PREV));

    // The text uses the full 64-bit distance; only the stored field is clamped. An entry past the
    // end gives a negative distance and so dashes.
    const int64_t toEnd = int64_t(item->fibreEnd) - at;
    row->distanceEnd = int32_t(std::clamp<int64_t>(toEnd, INT32_MIN, INT32_MAX));
    row->distanceEndText = DistanceText(toEnd, units, PrecisionOfColumn(COL_DIST_END));

    // Measured from the horizontal offset. An entry before it is shown as a negative number, as
    // DistanceText is not used here.
    row->locationText = FormatFixed(
        ToDisplayDistance(at - item->horizontalOffset, units), 7,
        PrecisionOfColumn(COL_LOCATION));

    const int pAttn = PrecisionOfColumn(COL_ATTENUATION);
    if (!row->attenuation) row->attenuationText.clear();
    else if (*row->attenuation == 0.0) row->attenuationText = DashPlaceholder(pAttn);
    else row->attenuationText = FormatFixed(ToDisplayAttenuation(*row->attenuation, units), 6, pAttn);

    const int pLoss = PrecisionOfColumn(COL_INSERTION_LOSS);
    if (!row->insertionLoss) row->insertionLossText.clear();
    else if (*row->insertionLoss == 0.0) row->insertionLossText = DashPlaceholder(pLoss);
    else row->insertionLossText = FormatFixed(*row->insertionLoss, 6, pLoss);

    const int pCum = PrecisionOfColumn(COL_CUMULATIVE_LOSS);
    if (!row->cumulativeLoss) {
      row->cumulativeLossText.clear();
    } else {
      double value = *row->cumulativeLoss;
      // Both losses are in thousandths at this point, so the loss up to the offset must come off
      // before scaling: 1500 less 300 gives 1.2.
      if (item->horizontalOffset != 0) value -= double(OTDRCumlativeLoss(handle, item->horizontalOffset));
      value *= 0.001;
      // The field now holds the corrected, scaled value instead of the raw one, matching its text.
      row->cumulativeLoss = value;
      row->cumulativeLossText = value <= 0.0 ? DashPlaceholder(pCum) : FormatFixed(value, 6, pCum);
    }

    // The stored value is positive and shown negated: a raw 45,000 is stored as 45.0 and reads
    // "-45.000" at precision 3.
    if (!row->reflectance) row->reflectanceText.clear();
    else row->reflectanceText = FormatFixed(-*row->reflectance, 7, PrecisionOfColumn(COL_REFLECTANCE));

    // From here RemoveRowsOf finds the row by its trace and deletes it.
    d_->rows.Add(row);
  }
}

}  // namespace evtabula
