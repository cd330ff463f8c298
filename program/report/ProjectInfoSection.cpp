// The project information page: the active project's job, customer and cable information in
// three boxes, the free texts wrapped to the value column and cut to fit the page.
#include <QStringList>

#include "model/Project.h"
#include "model/LengthUnits.h"
#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

// Prints the active project's data on one page as a project, a customer and a cable box.
// PrintProjectInformation first wraps the four free texts with WrapTextToLines, adds the lines
// counted by CountProjectInfoLines and shortens the texts if the sum is too high for the page.
// Only then does it draw, carrying one y down through all the boxes. Most fields appear only when
// filled, so the conditions in the counting and in the drawing belong together and have to be
// changed together.
enum : int {
  kSectionTitle = 45, kProjectName = 657, kOperator = 658, kNotes = 659, kStartDate = 660, kEndDate = 661,
  kCustomerTitle = 662, kCompany = 663, kProjectId = 664, kOrderNumber = 665, kContact = 666,
  kAddress = 667, kPhone = 668, kMobile = 669, kFax = 670, kEmail = 671, kCableTitle = 672,
  kCableMaker = 673, kCableType = 674, kCableLength = 675, kSplices = 676, kConnectors = 677,
  kStartLocation = 678, kStopLocation = 679, kInBundles = 680, kFibresPerBundle = 681,
  kBundlesPerCable = 682, kLoose = 683, kFibresPerCable = 684, kLeadIn = 685, kLeadOut = 687,
  kAttenuation = 689, kMaxSpliceLoss = 690, kMaxSplices = 691, kGrouping = 692, kNoInformation = 693,
};

// The positions shared by all boxes: V is the value column, 20 digits from the left edge, M the
// middle of the page and T a third of its width. It holds dc and r by reference, so it must not
// outlive them.
struct Layout {
  Dc& dc;
  const Rect& r;
  int32_t L, C, V, M, T;
  int16_t unit;

  // Label and value share one bottom line; nothing here moves y, so several pairs can stand on a
  // line and the caller steps down once.
  void Pair(int32_t x, int32_t y, int label, const QString& value, int32_t valueOffset) {
    TextAt(dc, x, y, TA_LEFT | TA_BOTTOM, LoadResourceString(label));
    TextAt(dc, x + valueOffset, y, TA_LEFT | TA_BOTTOM, value);
  }
  void Left(int32_t y, int label, const QString& value) { Pair(r.left, y, label, value, V - r.left); }
  void Right(int32_t y, int label, const QString& value) { Pair(M, y, label, value, 20 * C); }
  void Third(int32_t y, int k, int label, const QString& value) { Pair(r.left + k * T, y, label, value, 25 * C); }
  void Centred(int32_t y, const QString& text) { TextAt(dc, M, y, TA_CENTER | TA_BOTTOM, text); }
  // A labelled free text: the label on the first line, the lines in the value column.
  void Lines(int32_t& y, int label, const QStringList& lines) {
    // An empty list prints no label either and leaves y alone. Otherwise y comes back one line
    // below the last text.
    if (lines.isEmpty()) return;
    TextAt(dc, r.left, y, TA_LEFT | TA_BOTTOM, LoadResourceString(label));
    for (const QString& line : lines) {
      TextAt(dc, V, y, TA_LEFT | TA_BOTTOM, line);
      y += L;
    }
  }
  QString Length(int32_t mm) const {
    return QString::asprintf("%.4f%s", LengthToUnitsIn(unit, mm), kalviro::LengthUnitName(int(unit)).c_str());
  }
};

QString Date(int64_t t) { return FormatReportTime(QStringLiteral("%d/%m/%Y"), t, false); }
QString Count(int32_t v) { return QString::asprintf("%d", int(v)); }

}  // namespace

// Breaks by characters, not words. At 10 per character and a width of 45, "abcdefgh" becomes
// "abcd-" and "efgh", while "abcd efgh" becomes "abcd" and "efgh" without a hyphen. Widths are
// measured in the font selected in dc, so the same font must be used for drawing.
int WrapTextToLines(const QString& text, int32_t width, const Dc& dc, QStringList& lines) {
  lines.clear();
  if (text.isEmpty()) return 0;
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines = t.split(QLatin1Char('\n'));
  // The size is read anew each round because a split inserts the remainder as the next line, which
  // is then measured and split in its turn.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString& part = lines[i];
    if (part.size() <= 1 || TextWidth(dc, part) <= width) continue;
    qsizetype n = part.size() - 1;
    while (n >= 1 && TextWidth(dc, part.left(n)) >= width) --n;
    // Not even one character is narrower than the width, so the line stays whole instead of being
    // split forever.
    if (n < 1) continue;
    // Both halves are copied before the list changes: part refers into the list, and the insert
    // may move its elements.
    QString head = part.left(n), rest = part.mid(n);
    if (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
    else if (!head.endsWith(QLatin1Char(' '))) head += QLatin1Char('-');
    lines[i] = head;
    lines.insert(i + 1, rest);
  }
  // Blank lines are dropped, so a text of line breaks alone gives 0 lines and later prints no
  // label.
  lines.removeAll(QString());
  return int(lines.size());
}

// Counts lines, not fields: values that share a line count once. A field added to the boxes needs
// its line here too, or the texts are cut too little and run past the page.
int CountProjectInfoLines(const CReportPrintData& pd) {
  const CProject* p = pd.env.activeProject;
  if (!p) return 0;
  const CProjInfo& i = p->info;
  int n = 0;
  n += !i.ProjectName.empty();
  n += !i.Operator.empty();
  n += i.StartTime != i.EndTime;
  n += !i.Company.empty();
  n += !i.InternalProjId.empty();
  n += !i.OrderNumber.empty();
  n += !i.ContactName.empty();
  // The contact values are printed two to a line, so one or two take one line and three or four
  // take two.
  const int contacts = !i.ContactPhone.empty() + !i.ContactMobile.empty() + !i.ContactFax.empty() +
                       !i.ContactEmail.empty();
  n += contacts == 0 ? 0 : contacts <= 2 ? 1 : 2;
  n += !i.CableManufacturer.empty();
  n += !i.CableType.empty();
  n += !i.LocationStart.empty() || !i.LocationStop.empty();
  // Bundled fibres take two lines, the grouping and then the two counts.
  if (i.LooseFibers == 0 && (i.NumFibersBundle != 0 || i.NumBundles != 0)) n += 2;
  if (i.LooseFibers == 1 && i.NumTotalFibers != 0) n += 1;
  n += i.LeadInLength != 0 || i.LeadOutLength != 0;
  n += i.CableLength != 0 || i.NumSplices != 0 || i.NumConnectors != 0;
  n += i.FiberAttn1550 != 0 || i.MaxSpliceLoss != 0 || i.MaxNumSplices != 0;
  return n;
}

void PrintProjectInformation(Dc& dc, CReportPrintData& pd, Rect r) {
  const CProject* project = pd.env.activeProject;
  if (!project) return;
  const CProjInfo& info = project->info;
  const int32_t L = pd.lineHeight, C = pd.digitWidth, G = pd.penWidth;
  Layout lay{dc, r, L, C, r.left + 20 * C, (r.left + r.right) / 2, (r.right - r.left) / 3, pd.env.lengthUnit};

  // The free texts, cut so that the section fits its page.
  const int32_t wrapWidth = r.right - lay.V;
  QStringList notes, address, contactNotes, cableNotes;
  WrapTextToLines(Q(info.GeneralNotes), wrapWidth, dc, notes);
  WrapTextToLines(Q(info.ContactAddress), wrapWidth, dc, address);
  WrapTextToLines(Q(info.ContactNotes), wrapWidth, dc, contactNotes);
  WrapTextToLines(Q(info.CableNotes), wrapWidth, dc, cableNotes);
  const int32_t total = int32_t(notes.size() + address.size() + contactNotes.size() + cableNotes.size()) +
                        CountProjectInfoLines(pd);
  // Five lines and ten pen widths are allowed on top of the counted lines, for the parts that the
  // count leaves out. With total = 70, L = 100 and G = 4 this needs 7540.
  const int32_t needed = (total + 5) * L + 10 * G;
  const int32_t room = r.bottom - r.top;
  if (needed > room && L > 0) {
    const int32_t excess = (needed - room) / L;
    // Asking for more lines than there are empties the list, and its label then disappears with
    // it.
    auto cut = [](QStringList& lines, int32_t by) {
      const qsizetype keep = std::max<qsizetype>(0, lines.size() - std::max(0, by));
      lines = lines.mid(0, keep);
    };
    const bool longNotes = notes.size() > 15, longAddress = address.size() > 10,
               longContact = contactNotes.size() > 15, longCable = cableNotes.size() > 15;
    // Only texts over their limit are shortened if there are any, so one long note does not cost
    // the short texts their lines.
    const int32_t k = longNotes + longAddress + longContact + longCable;
    if (k == 0) {
      cut(notes, excess / 3);
      cut(contactNotes, excess / 3);
      cut(cableNotes, excess / 3);
    } else {
      // The 1 makes up for the rounding: an excess of 5 lines over two long texts takes 5 / 2 + 1
      // = 3 from each.
      const int32_t by = excess / k + 1;
      if (longNotes) cut(notes, by);
      if (longAddress) cut(address, by);
      if (longContact) cut(contactNotes, by);
      if (longCable) cut(cableNotes, by);
    }
  }

  // Section title.
  HLine(dc, r.left, r.right, r.top);
  {
    const QFont previous = dc.Font();
    dc.SelectFont(pd.boldFont);
    QString title = LoadResourceString(kSectionTitle) + QStringLiteral(": ") + Q(info.ProjectName);
    if (!project->filePath.empty()) title += QStringLiteral(" (") + Q(project->filePath) + QStringLiteral(")");
    TextAt(dc, lay.M, r.top + G / 2 + L, TA_CENTER | TA_BOTTOM, title);
    dc.SelectFont(previous);
  }
  const int32_t y1 = r.top + G + L;
  HLine(dc, r.left, r.right, y1);

  // Project box.
  int32_t y = y1 + 2 * G + L;
  // The comma ties the step down to the drawing under one condition, so an empty field leaves no
  // gap.
  if (!info.ProjectName.empty()) lay.Left(y, kProjectName, Q(info.ProjectName)), y += L;
  if (!info.Operator.empty()) lay.Left(y, kOperator, Q(info.Operator)), y += L;
  lay.Left(y, kStartDate, Date(info.StartTime));
  lay.Right(y, kEndDate, Date(info.EndTime));
  y += L;
  lay.Lines(y, kNotes, notes);
  HLine(dc, r.left, r.right, y);

  // Customer box.
  auto boxTitle = [&](int id) {
    y += G / 2 + L;
    lay.Centred(y, LoadResourceString(id));
    y += G / 2;
    HLine(dc, r.left, r.right, y);
    y += L;
  };
  boxTitle(kCustomerTitle);
  bool customer = false;
  const std::pair<int, const std::string*> fields[] = {
      {kCompany, &info.Company}, {kProjectId, &info.InternalProjId}, {kOrderNumber, &info.OrderNumber},
      {kContact, &info.ContactName}};
  for (const auto& [label, value] : fields) {
    if (value->empty()) continue;
    lay.Left(y, label, Q(*value));
    y += L;
    customer = true;
  }
  // An address alone counts as customer information and keeps the "no information" text away.
  if (!address.isEmpty()) customer = true;
  lay.Lines(y, kAddress, address);
  const std::pair<int, const std::string*> contacts[] = {
      {kPhone, &info.ContactPhone}, {kMobile, &info.ContactMobile}, {kFax, &info.ContactFax},
      {kEmail, &info.ContactEmail}};
  // True while a line has its left half filled and its right half free. Phone, fax and email
  // without a mobile number give phone and fax on one line and email on the next.
  bool leftHalf = false;
  for (const auto& [label, value] : contacts) {
    if (value->empty()) continue;
    customer = true;
    if (!leftHalf) {
      lay.Left(y, label, Q(*value));
      leftHalf = true;
    } else {
      lay.Right(y, label, Q(*value));
      y += L;
      leftHalf = false;
    }
    if (label == kEmail && leftHalf) {
      y += L;
      leftHalf = false;
    }
  }
  // Closes a half-filled line when the email is empty, since the loop then skips its own check at
  // the last entry.
  if (leftHalf) y += L;
  if (contactNotes.isEmpty() && !customer) {
    lay.Centred(y, LoadResourceString(kNoInformation));
    y += L;
  }
  lay.Lines(y, kNotes, contactNotes);
  HLine(dc, r.left, r.right, y);

  // Cable box.
  boxTitle(kCableTitle);
  bool cable = false;
  if (!info.CableManufacturer.empty()) lay.Left(y, kCableMaker, Q(info.CableManufacturer)), y += L, cable = true;
  if (!info.CableType.empty()) lay.Left(y, kCableType, Q(info.CableType)), y += L, cable = true;
  // One known end is enough for the line; the other is printed with an empty value.
  if (!info.LocationStart.empty() || !info.LocationStop.empty()) {
    lay.Left(y, kStartLocation, Q(info.LocationStart));
    lay.Right(y, kStopLocation, Q(info.LocationStop));
    y += L;
    cable = true;
  }
  // 0 prints the bundle counts and 1 the total of loose fibres; with another value neither part
  // appears.
  if (info.LooseFibers == 0 && (info.NumFibersBundle != 0 || info.NumBundles != 0)) {
    lay.Left(y, kGrouping, LoadResourceString(kInBundles));
    y += L;
    lay.Left(y, kFibresPerBundle, Count(info.NumFibersBundle));
    lay.Right(y, kBundlesPerCable, Count(info.NumBundles));
    y += L;
    cable = true;
  }
  if (info.LooseFibers == 1 && info.NumTotalFibers != 0) {
    lay.Left(y, kGrouping, LoadResourceString(kLoose));
    lay.Right(y, kFibresPerCable, Count(info.NumTotalFibers));
    y += L;
    cable = true;
  }
  if (info.LeadInLength != 0 || info.LeadOutLength != 0) {
    lay.Left(y, kLeadIn, lay.Length(info.LeadInLength));
    lay.Right(y, kLeadOut, lay.Length(info.LeadOutLength));
    y += L;
    cable = true;
  }
  // One value other than 0 prints all three, so a 0 can appear beside it.
  if (info.CableLength != 0 || info.NumSplices != 0 || info.NumConnectors != 0) {
    lay.Third(y, 0, kCableLength, lay.Length(info.CableLength));
    lay.Third(y, 1, kSplices, Count(info.NumSplices));
    lay.Third(y, 2, kConnectors, Count(info.NumConnectors));
    y += L;
    cable = true;
  }
  if (info.FiberAttn1550 != 0 || info.MaxSpliceLoss != 0 || info.MaxNumSplices != 0) {
    lay.Third(y, 0, kAttenuation,
              QString::asprintf("%.4f%s", AttenuationToUnitsIn(pd.env.lengthUnit, info.FiberAttn1550),
                                AttenuationUnitName(pd.env.lengthUnit).c_str()));
    lay.Third(y, 1, kMaxSpliceLoss, QString::asprintf("%.4f", double(info.MaxSpliceLoss)));
    lay.Third(y, 2, kMaxSplices, Count(info.MaxNumSplices));
    y += L;
    cable = true;
  }
  // No step down is needed: this is printed only without cable notes, so nothing follows it on the
  // page.
  if (cableNotes.isEmpty() && !cable) lay.Centred(y, LoadResourceString(kNoInformation));
  lay.Lines(y, kNotes, cableNotes);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

}  // namespace kalviro::report
