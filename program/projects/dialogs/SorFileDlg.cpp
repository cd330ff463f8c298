/*
 * Runs a modal chooser for trace files that decodes traces through the OTDR library to show a text
 * about one of them and thumbnails of the folder's others. DoModal opens one library handle for
 * the whole run; LoadPreview uses it and leaves its result in samples_, previewText_ and a
 * file-level sample count, from which OnFolderChange draws the thumbnails. Changes of folder, file
 * type and preview switch end in OnFolderChange, while changes of the name box end in
 * OnFileNameChange, which reloads the text and selects the matching thumbnail. The dialog is
 * accepted through OnOK with the names in the box or through AcceptThumbnail with one row, and
 * both fill result_.
 */
#include "projects/dialogs/SorFileDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "otdr/ui/busy.h"
#include "model/OndrixImports.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/ObList.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/DialogUtil.h"
#include "widgets/Help.h"

#pragma weak OTDRNullifyDataPointsPointer

namespace kalviro {
namespace fs = std::filesystem;

namespace {

// One modal dialog at a time shares these.
OTDRHANDLE g_previewHandle = 0;
// Count of valid values at the front of samples_ after the last LoadPreview; 0 after a failed load
// or a trace without points.
int32_t g_sampleCount = 0;
// Thumbnail row that OnFileNameChange selected last, -1 for none. It outlives a single dialog, so
// it is checked against the current list before use.
int g_lastSelected = -1;

// The array index is the module kind, the same number that indexes moduleShown and that the module
// box stores with its entries, so the order must not change.
constexpr int kModuleIds[5] = {IDS_MODULE_OTDR, IDS_MODULE_WDM, IDS_MODULE_PMD, IDS_MODULE_FM,
                               IDS_MODULE_PM};
// String-table ids: labels of the preview text, and last the message OnOK shows for a file that
// does not exist.
constexpr int kMainframe = 723, kRevision = 724, kModule = 725, kMeasured = 726, kEvents = 727,
              kLandmarks = 728, kRange = 729, kPulseWidth = 730, kWavelength = 731, kNotes = 732,
              kFileMissing = 61720;

// List element that sorts by file name. GetKey hands out a pointer into name, valid as long as the
// entry lives and name is not changed.
class NameEntry : public MyCObject {
 public:
  explicit NameEntry(std::string n) : name(std::move(n)) {}
  const char* GetKey() const override { return name.c_str(); }
  std::string name;
};

// A fixed text field of a record: up to its terminator or its end, as UTF-8.
template <size_t N>
std::string Field(const char (&text)[N]) {
  // strnlen stops at N because a field filled to its last byte has no terminator.
  return Cp1252ToUtf8(std::string_view(text, strnlen(text, N)));
}

// Turns "*.sor;*.trc" into the two patterns "*.sor" and "*.trc".
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::list<std::string> pieces;
  StrSplit(patterns, pieces, ';', true);
  return {pieces.begin(), pieces.end()};
}

} // namespace

// Takes defaults for the public fields from the application context and the profile; the caller
// may still overwrite them before DoModal, because the controls are filled from them only in
// OnInitDialog.
CSorFileDlg::CSorFileDlg(bool open, const std::string& defaultExt, const std::string& fileName,
                         uint32_t flags, const std::string& filter, QWidget* parent,
                         bool positionLocked_)
    : otdr::ui::Dialog(parent), positionLocked(positionLocked_), open_(open),
      defaultExt_(defaultExt), fileName_(fileName), filter_(filter), flags_(flags) {
  showPreview_ = Profile::App().GetInt("File", "ShowPreview", 0) != 0;
  project = AppContext::Get().activeProject;
  // The loop tries kinds 0 to 3 and takes the first one shown, so 4 remains when none of those
  // four is. With OTDR hidden and WDM shown the result is 1.
  moduleKind = 4;
  for (int k = 0; k < 4; ++k)
    if (AppContext::Get().moduleShown[static_cast<size_t>(k)]) {
      moduleKind = static_cast<int16_t>(k);
      break;
    }
  location = LoadStr(IDS_LOCATION_A);
  // LoadPreview copies into this buffer without resizing it, so it must have its full size
  // whenever a preview is loaded.
  samples_.assign(kMaxSamples, 0);
  g_sampleCount = 0;
  // "Text|patterns|Text|patterns||"
  std::list<std::string> parts;
  // The pieces are taken in pairs of text and patterns. An empty text ends the list, and so does a
  // text with nothing after it.
  StrSplit(filter, parts, '|', false);
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    if (it->empty()) break;
    auto next = std::next(it);
    if (next == parts.end()) break;
    types_.emplace_back(*it, *next);
    it = next;
  }
  // There must be at least one type, because DoModal falls back to entry 1 and Patterns indexes
  // the list without an empty check.
  if (types_.empty()) types_.emplace_back("*.*", "*.*");
}

CSorFileDlg::~CSorFileDlg() = default;

int32_t CSorFileDlg::SampleCount() { return g_sampleCount; }

// The division drops the fraction: 999 gives "999 ns", 2500 gives "2 µs". The two trailing spaces
// part the value from the next label on the same preview line.
std::string CSorFileDlg::PulseWidthText(int32_t ns) {
  return ns >= 1000 ? Format("%d \xC2\xB5s  ", ns / 1000) : Format("%d ns  ", ns);
}

// Scales the samples to a 64 by 64 bitmap: the index gives the column and the value, measured
// against the highest sample, gives the row. Points that round to column 0 or row 0 are left out.
// Null or empty input gives a blank bitmap.
CSorFileDlg::Thumbnail CSorFileDlg::DrawThumbnail(const uint16_t* samples, int32_t count) {
  Thumbnail bits{};
  if (!samples || count <= 0) return bits;
  // Starting at 1 keeps a trace of zeros from dividing by zero in the vertical scale.
  int32_t m = 1;
  for (int32_t i = 0; i < count; ++i) m = std::max<int32_t>(m, samples[i]);
  // With 126 samples xs is 0.5, so sample 10 lands in column int(5.5) = 5. A value of 0 gives row
  // int(63.5) = 63 at the bottom, and half the maximum gives row 64 - 32 = 32.
  const double xs = 63.0 / count, ys = 63.0 / m;
  int lastX = -1, lastY = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int x = static_cast<int>(i * xs + 0.5);
    const int y = static_cast<int>(64 - (samples[i] * ys + 0.5));
    if (x <= 0 || y <= 0 || x > 63 || y > 63) continue;
    // Many neighbouring samples share a pixel, with 256000 samples about 4063 in a column, so a
    // repeat of the last pixel is skipped.
    if (x == lastX && y == lastY) continue;
    // Rows are 8 bytes long with the leftmost pixel in bit 7: x = 10, y = 3 sets 0x20 in byte 25.
    bits[static_cast<size_t>(y * 8 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    lastX = x;
    lastY = y;
  }
  return bits;
}

// Clears the old text and count first, so an empty path or a failed load leaves no remains of the
// previous trace. While DoModal runs it works on the shared handle; otherwise it opens a handle
// for this one call.
bool CSorFileDlg::LoadPreview(const std::string& path) {
  previewText_.clear();
  g_sampleCount = 0;
  if (path.empty()) return false;
  OTDRHANDLE h = g_previewHandle;
  int16_t error = 0;
  const bool temporary = h == 0;
  if (temporary) h = OTDRInitLib(&error);
  if (!h) return false;
  OTDRNullifyDataPointsPointer(h);
  bool ok = OTDRLoadTrace(h, path.c_str()) == 0;
  if (ok) {
    // A negative count becomes 0. The vector gets one element more than the count, so it is not
    // empty even for a trace without points.
    const int32_t points = std::min<int32_t>(std::max(0, OTDRGetNumberOfPoints(h)), OTDR_MAX_POINTS);
    std::vector<uint16_t> all(static_cast<size_t>(points) + 1, 0);
    if (points > 0) OTDRGetTrace(h, all.data());
    // A trace with more than kMaxSamples points loses its end; it is not thinned out. The limit is
    // also the size of samples_.
    const int32_t kept = std::min(points, kMaxSamples);
    std::copy(all.begin(), all.begin() + kept, samples_.begin());
    g_sampleCount = kept;
    OtdrParameters par{};
    OtdrTraceInfo info{};
    OTDRGetParameters(h, &par);
    OTDRGetTraceInfo(h, &info);
    auto table = std::make_unique<OtdrEventTable>();
    OTDRGetEventTable(h, table.get());
    const int events = std::max(0, static_cast<int>(table->NumEvents));
    const int landmarks = std::max(0, static_cast<int>(OTDRGetNumberOfLandmarks(h)));

    std::string measured = LoadStr(kMeasured) + ":\t";
    // A stamp above 0x7FFFFFFF is treated like 0, as no date. Other values are seconds since 1970
    // and are shown in UTC, because gmtime_r applies no time zone.
    const int64_t stamp = info.TimeDate > 0x7FFFFFFFu ? 0 : info.TimeDate;
    if (stamp == 0) {
      measured += LoadStr(IDS_NOT_AVAILABLE);
    } else {
      const std::time_t t = static_cast<std::time_t>(stamp);
      std::tm tm{};
      gmtime_r(&t, &tm);
      char buf[128];
      std::strftime(buf, sizeof buf, "%c", &tm);
      measured += buf;
    }
    // One entry for each block of the text, with tabs behind the labels to line the values up. The
    // distances are multiplied by 1e-6 to get kilometres, so 25000000 shows as 25.0; the stop
    // value is read as unsigned, so one with its top bit set does not turn negative.
    const std::string lines[] = {
        Format("%s:\t%s\r\n%s:\t%s, %s", LoadStr(kMainframe).c_str(), Field(info.Instrument).c_str(),
               LoadStr(kRevision).c_str(), Field(info.Serial).c_str(), Field(info.FirmRev).c_str()),
        Format("%s: \t%s\r\n%s:\t%s, %s", LoadStr(kModule).c_str(), Field(info.ModuleType).c_str(),
               LoadStr(kRevision).c_str(), Field(info.ModuleNum).c_str(), Field(info.BoardRev).c_str()),
        "",
        measured,
        LoadStr(kRange) + ":\t" +
            Format("%.1lf - %.1lf km  ", par.StartValue * 1e-6,
                   static_cast<uint32_t>(par.StopValue) * 1e-6) +
            LoadStr(kPulseWidth) + ":\t" + PulseWidthText(par.PulseWidth) + LoadStr(kWavelength) +
            ":\t" + Format("%d nm", par.WaveLength),
        Format("%s:\t%d %s\r\n", LoadStr(kEvents).c_str(), events, LoadStr(kEvents).c_str()) +
            Format("%s:\t%d %s", LoadStr(kLandmarks).c_str(), landmarks, LoadStr(kLandmarks).c_str()),
        LoadStr(kNotes) + ":\t" + Field(info.Comments[0]),
    };
    // The line break goes in front of each entry but the first, so the text does not end with an
    // empty line.
    for (size_t i = 0; i < std::size(lines); ++i) {
      if (i) previewText_ += "\r\n";
      previewText_ += lines[i];
    }
  }
  // Only a handle opened by this call is released here; the shared one belongs to DoModal.
  if (temporary) OTDRFreeLib(h);
  return ok;
}

// The shared handle must exist before the base class runs the dialog, because OnInitDialog already
// loads previews. A failed OTDRInitLib leaves it 0, and LoadPreview then tries a handle of its own
// for each file. accepted_ makes the result IDOK after a thumbnail was taken.
int CSorFileDlg::DoModal() {
  int16_t error = 0;
  g_previewHandle = OTDRInitLib(&error);
  // The index is 1-based and kept in the profile for dialogs with different filters, so a number
  // too high for this list falls back to 1: a saved 3 with two types becomes 1.
  filterIndex_ = std::max(1, Profile::App().GetInt("File", "FilesOfType", 1));
  if (filterIndex_ > static_cast<int>(types_.size())) filterIndex_ = 1;
  const int result = otdr::ui::Dialog::DoModal();
  if (g_previewHandle) OTDRFreeLib(g_previewHandle);
  g_previewHandle = 0;
  OnDestroy();
  return accepted_ ? otdr::ui::IDOK : result;
}

// Runs after the dialog has closed, cancelled or not, so the file type is remembered in both
// cases. It releases the sample buffer and copies the limit box to limitTo40 for the caller.
void CSorFileDlg::OnDestroy() {
  samples_.clear();
  samples_.shrink_to_fit();
  // limitCheck_ is still null when OnInitDialog did not run; limitTo40 then keeps its value.
  if (limitCheck_) limitTo40 = (limitCheck_->isChecked() ? 1 : 0) & 3;
  Profile::App().WriteInt("File", "FilesOfType", filterIndex_);
}

// Builds the controls, fills them from the fields and connects most signals only after that, so
// that filling the boxes does not write back into fibre, location and moduleKind. The closing
// SetShowPreview call loads the first thumbnails and must stay behind the choice of folder_ and
// file type.
bool CSorFileDlg::OnInitDialog() {
  setWindowTitle(title.empty() ? QString::fromUtf8(open_ ? "Abrir" : "Salvar como") : Q(title));
  auto* layout = new QGridLayout(this);
  // The file chooser.
  auto* chooser = Named(new QWidget(this), 1119);
  auto* cl = new QGridLayout(chooser);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(new QLabel(QStringLiteral("Examinar:"), chooser), 0, 0);
  folderEdit_ = Named(new QLineEdit(chooser), 1137);
  auto* up = new QToolButton(chooser);
  up->setArrowType(Qt::UpArrow);
  cl->addWidget(folderEdit_, 0, 1);
  cl->addWidget(up, 0, 2);
  files_ = Named(new QListWidget(chooser), 1120);
  files_->setSelectionMode((flags_ & OFN_ALLOWMULTISELECT) ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::SingleSelection);
  cl->addWidget(files_, 1, 0, 1, 3);
  cl->addWidget(new QLabel(QStringLiteral("Nome do arquivo:"), chooser), 2, 0);
  nameEdit_ = Named(new QLineEdit(chooser), 1152);
  cl->addWidget(nameEdit_, 2, 1, 1, 2);
  cl->addWidget(new QLabel(QStringLiteral("Arquivos do tipo:"), chooser), 3, 0);
  types_Combo_ = Named(new QComboBox(chooser), 1136);
  for (const auto& t : types_) types_Combo_->addItem(Q(t.first));
  cl->addWidget(types_Combo_, 3, 1, 1, 2);
  layout->addWidget(chooser, 0, 0);

  auto* side = new QVBoxLayout;
  auto* position = Named(new QGroupBox(QString::fromUtf8("Posição no projeto"), this), 4477);
  auto* pl = new QGridLayout(position);
  module_ = Named(new QComboBox(position), 1029);
  location_ = Named(new QComboBox(position), 4441);
  fibre_ = Named(new QComboBox(position), 4469);
  QWidget* labels[3] = {Named(new QLabel(QString::fromUtf8("Módulo:"), position), 4478),
                        Named(new QLabel(QString::fromUtf8("Localização:"), position), 4479),
                        Named(new QLabel(QStringLiteral("Fibra:"), position), 4480)};
  pl->addWidget(labels[0], 0, 0);
  pl->addWidget(module_, 0, 1);
  pl->addWidget(labels[1], 1, 0);
  pl->addWidget(location_, 1, 1);
  pl->addWidget(labels[2], 2, 0);
  pl->addWidget(fibre_, 2, 1);
  side->addWidget(position);
  side->addWidget(Named(new QLabel(QString::fromUtf8("&Informações do traço atual:"), this), 2014));
  preview_ = Named(new QPlainTextEdit(this), 2016);
  preview_->setReadOnly(true);
  preview_->setTabStopDistance(84);
  preview_->setMinimumWidth(300);
  side->addWidget(preview_, 1);
  layout->addLayout(side, 0, 1);

  auto* checks = new QHBoxLayout;
  showPreviewCheck_ = Named(new QCheckBox(QString::fromUtf8("Exibir visualização do traço"), this), 4254);
  limitCheck_ = Named(new QCheckBox(QString::fromUtf8("Exibir somente os 40 primeiros traços"), this), 4225);
  checks->addWidget(showPreviewCheck_);
  checks->addWidget(limitCheck_);
  checks->addStretch(1);
  layout->addLayout(checks, 1, 0, 1, 2);
  thumbs_ = Named(new QListWidget(this), 2000);
  thumbs_->setViewMode(QListView::IconMode);
  thumbs_->setIconSize(QSize(64, 64));
  thumbs_->setGridSize(QSize(96, 92));
  thumbs_->setResizeMode(QListView::Adjust);
  thumbs_->setMovement(QListView::Static);
  thumbs_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The list sorts itself on insertion, so a row number is no lasting key for a file; the code
  // finds thumbnails by their text.
  thumbs_->setSortingEnabled(true);
  thumbs_->setMinimumHeight(200);
  layout->addWidget(thumbs_, 2, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QString::fromUtf8(open_ ? "&Abrir" : "&Salvar"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  if (helpContext && HelpFilesPresent()) {
    auto* help = new QPushButton(QStringLiteral("Ajuda"), this);
    buttons->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this] { AppWinHelp(static_cast<uint32_t>(helpContext), 1); });
  }
  layout->addLayout(buttons, 3, 0, 1, 2);
  resize(900, 640);
  StripLabelMnemonics(this);

  // 1-4.
  syncing_ = false;
  limitCheck_->setChecked(limitTo40 != 0);
  showPreviewCheck_->setChecked(showPreview_);
  // 5.
  for (int k = 0; k < 5; ++k)
    if (AppContext::Get().moduleShown[static_cast<size_t>(k)]) module_->addItem(Q(LoadStr(kModuleIds[k])), k);
  // The kind is looked up in the item data because hidden modules shift the rows: with OTDR and FM
  // shown, FM is row 1 but kind 3. A hidden kind gives -1, no selection.
  module_->setCurrentIndex(module_->findData(static_cast<int>(moduleKind)));
  // 6.
  location_->addItem(Q(LoadStr(IDS_LOCATION_A)));
  location_->addItem(Q(LoadStr(IDS_LOCATION_B)));
  if (project)
    for (const auto& table : project->folderTables)
      for (const auto& entry : table)
        if (location_->findText(Q(entry.first), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
          location_->addItem(Q(entry.first));
  // Selects the first entry that begins with location, ignoring case. An empty location therefore
  // selects the first row.
  for (int i = 0; i < location_->count(); ++i)
    if (location_->itemText(i).startsWith(Q(location), Qt::CaseInsensitive)) {
      location_->setCurrentIndex(i);
      break;
    }
  // 7.
  const int32_t total = project ? project->totalFibers : 0;
  const int32_t perBundle = project ? project->fibersPerBundle : 0;
  // Fibre numbers run on through the bundles. With 30 fibres in bundles of 12, (30 + 11) / 12
  // gives 3 bundles, and the third holds fibres 25 to 30. The test for a positive size also guards
  // the division.
  if (perBundle > 0) {
    int32_t f = 1;
    for (int32_t b = 1; b <= (total + perBundle - 1) / perBundle; ++b)
      for (int32_t j = 0; j < perBundle && f <= total; ++j, ++f)
        fibre_->addItem(Q(Format("%s%03d, %s%03d", LoadStr(IDS_BUNDLE).c_str(), b,
                                 LoadStr(IDS_FIBER).c_str(), f)));
  } else {
    for (int32_t f = 1; f <= total; ++f)
      fibre_->addItem(Q(Format("%s%03d", LoadStr(IDS_FIBER).c_str(), f)));
  }
  // fibre counts from 1 and rows from 0. Both fibre 0 and a number beyond the list end as -1, no
  // selection.
  fibre_->setCurrentIndex(fibre - 1 < fibre_->count() ? fibre - 1 : -1);
  // 8.
  if (positionLocked)
    for (QWidget* w : {static_cast<QWidget*>(position), labels[0], labels[1], labels[2],
                       static_cast<QWidget*>(module_), static_cast<QWidget*>(location_),
                       static_cast<QWidget*>(fibre_)})
      w->setEnabled(false);

  types_Combo_->setCurrentIndex(filterIndex_ - 1);
  // The first folder that exists wins: initialDir, then the folder of the given file name, then
  // the current directory.
  folder_ = !initialDir.empty() && DirectoryExists(initialDir) ? initialDir
            : !fileName_.empty() && DirectoryExists(FolderOf(fileName_)) ? FolderOf(fileName_)
            : S(QDir::currentPath());
  folderEdit_->setText(Q(folder_));
  nameEdit_->setText(Q(FileNameOf(fileName_)));
  FillFileList();

  connect(fibre_, &QComboBox::currentIndexChanged, this, [this](int i) { fibre = i + 1; });
  connect(location_, &QComboBox::currentIndexChanged, this,
          [this] { location = S(location_->currentText()); });
  connect(module_, &QComboBox::currentIndexChanged, this, [this] {
    const std::string t = S(module_->currentText());
    // Text other than the first four names counts as kind 4.
    moduleKind = t == "OTDR" ? 0 : t == "WDM" ? 1 : t == "PMD" ? 2 : t == "FM" ? 3 : 4;
  });
  connect(showPreviewCheck_, &QCheckBox::clicked, this, [this](bool on) { SetShowPreview(on); });
  connect(types_Combo_, &QComboBox::currentIndexChanged, this, [this](int i) { SetTypeIndex(i); });
  connect(folderEdit_, &QLineEdit::returnPressed, this, [this] { SetFolder(S(folderEdit_->text())); });
  connect(up, &QToolButton::clicked, this, [this] {
    const std::string parent = FolderOf(folder_);
    // At the top FolderOf may yield nothing, and the root is opened instead.
    SetFolder(parent.empty() ? "/" : parent);
  });
  connect(files_, &QListWidget::itemSelectionChanged, this, [this] {
    QStringList names;
    // Folders carry true in the item data and are not put into the name box.
    for (QListWidgetItem* item : files_->selectedItems())
      if (!item->data(Qt::UserRole).toBool()) names << item->text();
    if (names.isEmpty()) return;
    // One name goes in plainly; several are written as "a.sor" "b.sor", the form OnOK takes apart
    // again.
    if (names.size() == 1) nameEdit_->setText(names.front());
    else nameEdit_->setText("\"" + names.join("\" \"") + "\"");
    // setText does not emit textEdited, so the handler for the name box has to be called here.
    OnFileNameChange();
  });
  connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item->data(Qt::UserRole).toBool()) SetFolder(JoinPath(folder_, S(item->text())));
    else OnOK();
  });
  connect(nameEdit_, &QLineEdit::textEdited, this, [this] { OnFileNameChange(); });
  connect(thumbs_, &QListWidget::itemSelectionChanged, this, [this] { ThumbnailChanged(); });
  connect(thumbs_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    AcceptThumbnail(thumbs_->row(item));
  });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

  // 9.
  SetShowPreview(showPreview_);
  return true;
}

// Patterns of the selected file type. filterIndex_ is 1-based, hence the clamp and the minus one.
std::vector<std::string> CSorFileDlg::Patterns() const {
  const int index = std::clamp(filterIndex_, 1, static_cast<int>(types_.size())) - 1;
  return SplitPatterns(types_[static_cast<size_t>(index)].second);
}

// Lists the folders and the files that match a pattern of the current type. Folders come first,
// then names without regard to case.
void CSorFileDlg::FillFileList() {
  if (!files_) return;
  files_->clear();
  std::vector<std::pair<std::string, bool>> entries;
  std::error_code ec;
  // The error-code overloads keep an unreadable folder from throwing; the loop ends and the list
  // shows what was read so far.
  for (fs::directory_iterator it(FsPath(folder_), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code dirEc;
    const bool dir = it->is_directory(dirEc);
    bool match = dir;
    for (const std::string& p : Patterns()) match = match || WildcardMatch(p, name);
    if (match) entries.emplace_back(name, dir);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second : StrICmp(a.first, b.first) < 0;
  });
  for (const auto& [name, dir] : entries) {
    auto* item = new QListWidgetItem((dir ? "[" : "") + Q(name) + (dir ? "]" : ""), files_);
    item->setText(Q(name));
    // The selection and double-click handlers tell folders from files by this flag.
    item->setData(Qt::UserRole, dir);
  }
}

// A folder that does not exist is ignored and folder_ keeps its value. Otherwise the file list and
// the thumbnails are refilled, in that order.
void CSorFileDlg::SetFolder(const std::string& folder) {
  if (!DirectoryExists(folder)) return;
  folder_ = folder;
  if (folderEdit_) folderEdit_->setText(Q(folder_));
  FillFileList();
  OnFolderChange();
}

// When the combo box does not show the index yet, setting it brings this method back through the
// signal, and that second pass does the refill. Returning early keeps the folder from being
// scanned twice.
void CSorFileDlg::SetTypeIndex(int index) {
  if (index < 0 || index >= static_cast<int>(types_.size())) return;
  filterIndex_ = index + 1;
  if (types_Combo_ && types_Combo_->currentIndex() != index) {
    types_Combo_->setCurrentIndex(index);  // comes back through the signal
    return;
  }
  FillFileList();
  OnFolderChange();
}

// Stores the choice in the profile at once. The check box is connected through clicked, which
// setChecked does not emit, so adjusting it here does not call this method again.
void CSorFileDlg::SetShowPreview(bool on) {
  showPreview_ = on;
  if (showPreviewCheck_ && showPreviewCheck_->isChecked() != on) showPreviewCheck_->setChecked(on);
  Profile::App().WriteInt("File", "ShowPreview", on ? 1 : 0);
  if (on) OnFolderChange();
  else if (thumbs_) thumbs_->clear();
  if (limitCheck_) limitCheck_->setEnabled(on);
}

// Rebuilds the thumbnails: collects matching names in sorted order, loads each file through
// LoadPreview and draws the samples it left behind. Without the preview switched on it does
// nothing.
void CSorFileDlg::OnFolderChange() {
  if (!showPreview_ || !thumbs_) return;
  limitTo40 = limitCheck_->isChecked() ? 1 : 0;
  otdr::ui::WaitCursor wait;
  thumbs_->clear();
  // The first file type looks for trace files by extension; the other types try "*.*", and files
  // that cannot be loaded drop out below through their sample count of 0.
  const std::vector<std::string> patterns =
      types_Combo_->currentIndex() == 0 ? std::vector<std::string>{"*.sor", "*.trc"}
                                        : std::vector<std::string>{"*.*"};
  MyCObList names(true);
  std::error_code ec;
  for (const std::string& pattern : patterns)
    for (fs::directory_iterator it(FsPath(folder_), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code dirEc;
      const std::string name = it->path().filename().string();
      if (!it->is_directory(dirEc) && WildcardMatch(pattern, name))
        names.AddSorted(new NameEntry(name), false, false, false);
    }
  int added = 0;
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    const std::string name = static_cast<NameEntry*>(names.GetAt(i))->name;
    LoadPreview(JoinPath(folder_, name));
    if (g_sampleCount == 0) continue;
    const Thumbnail bits = DrawThumbnail(samples_.data(), g_sampleCount);
    // The pixels are opaque black on a transparent ground, so the list's own background shows
    // through.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (bits[static_cast<size_t>(y * 8 + x / 8)] & (0x80 >> (x % 8))) image.setPixel(x, y, 0xFF000000);
    new QListWidgetItem(QIcon(QPixmap::fromImage(image)), Q(name), thumbs_);
    // Counts files that got a thumbnail, not files tried, and only while the limit is on; the loop
    // stops after the 40th.
    if (limitTo40 && ++added >= 40) break;
  }
  // The preview shows the file in the name box again.
  if (!nameEdit_->text().isEmpty()) LoadPreview(FullPath(S(nameEdit_->text())));
  else previewText_.clear();
}

// A name that begins with a separator stands as it is; "a.sor" in "/data" becomes "/data/a.sor".
std::string CSorFileDlg::FullPath(const std::string& name) const {
  if (name.empty()) return {};
  return IsPathSeparator(name.front()) ? name : JoinPath(folder_, name);
}

void CSorFileDlg::SetFileName(const std::string& name) {
  nameEdit_->setText(Q(name));
  OnFileNameChange();
}

// Brings preview text and thumbnail selection in line with the name box. A quote in the text means
// several files, for which an empty path is passed and the preview is cleared.
void CSorFileDlg::OnFileNameChange() {
  const std::string name = S(nameEdit_->text());
  LoadPreview(name.find('"') == std::string::npos ? FullPath(name) : std::string());
  preview_->setPlainText(Q(previewText_));
  // The selection changes below fire the thumbnail list's signal; with this flag set
  // ThumbnailChanged ignores them instead of writing to the name box.
  syncing_ = true;
  if (g_lastSelected >= 0 && g_lastSelected < thumbs_->count())
    thumbs_->item(g_lastSelected)->setSelected(false);
  thumbs_->clearSelection();
  int found = -1;
  for (int i = 0; i < thumbs_->count(); ++i)
    if (S(thumbs_->item(i)->text()) == name) found = i;
  if (found >= 0) {
    thumbs_->setCurrentRow(found);
    thumbs_->item(found)->setSelected(true);
    thumbs_->scrollToItem(thumbs_->item(found));
  }
  g_lastSelected = found;
  syncing_ = false;
  bool removed = false;
  // Drops thumbnails of files that have gone from disk. Going backwards keeps the rows still to be
  // checked in place, and takeItem hands the item over, so it must be deleted.
  for (int i = thumbs_->count() - 1; i >= 0; --i)
    if (!FileExists(JoinPath(folder_, S(thumbs_->item(i)->text())))) {
      delete thumbs_->takeItem(i);
      removed = true;
    }
  if (removed) thumbs_->doItemsLayout();
}

// Copies the name of a thumbnail the user picked to the name box; OnFileNameChange then selects
// that thumbnail again under syncing_, so there is no loop.
void CSorFileDlg::ThumbnailChanged() {
  if (syncing_) return;
  const auto selected = thumbs_->selectedItems();
  if (selected.isEmpty()) return;
  nameEdit_->setText(selected.front()->text());
  OnFileNameChange();
}

// Accepts one thumbnail without going through OnOK. accepted_ makes DoModal return IDOK.
void CSorFileDlg::AcceptThumbnail(int row) {
  if (row < 0 || row >= thumbs_->count()) return;
  const std::string name = S(thumbs_->item(row)->text());
  nameEdit_->setText(Q(name));
  result_ = {JoinPath(folder_, name)};
  accepted_ = true;
  EndDialog(otdr::ui::IDOK);
}

// Turns the text of the name box into paths. The dialog stays open when no name is given, when the
// single name is a folder, or when a required file is missing.
void CSorFileDlg::OnOK() {
  std::string text = Trim(S(nameEdit_->text()));
  std::vector<std::string> names;
  if (text.find('"') != std::string::npos) {
    // Takes the text between each pair of quotes. In "a.sor" "b.sor" the first pair is at 0 and 6,
    // giving the 5 characters from 1 on. An empty pair is dropped and an unpaired last quote ends
    // the loop.
    for (size_t p = text.find('"'); p != std::string::npos;) {
      const size_t q = text.find('"', p + 1);
      if (q == std::string::npos) break;
      if (q > p + 1) names.push_back(text.substr(p + 1, q - p - 1));
      p = text.find('"', q + 1);
    }
  } else if (!text.empty()) {
    names.push_back(text);
  }
  if (names.empty()) return;
  // A single folder name opens that folder instead of accepting it.
  if (names.size() == 1 && DirectoryExists(FullPath(names.front()))) {
    SetFolder(FullPath(names.front()));
    nameEdit_->clear();
    return;
  }
  std::vector<std::string> paths;
  for (const std::string& n : names) {
    std::string path = FullPath(n);
    // Looks at the file name alone, so a dot in a folder name does not count as an extension.
    // "trace" with the default "sor" becomes "trace.sor", but when opening only if no file "trace"
    // exists.
    const bool hasExt = FileNameOf(path).find('.') != std::string::npos;
    if (!hasExt && !defaultExt_.empty() && (!open_ || !FileExists(path))) path += "." + defaultExt_;
    if (open_ && (flags_ & OFN_FILEMUSTEXIST) && !FileExists(path)) {
      MessageBoxText(path + "\n" + LoadStr(kFileMissing), S(windowTitle()), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    paths.push_back(path);
  }
  // Set only after every name has passed, so a missing file leaves the earlier result untouched.
  result_ = paths;
  EndDialog(otdr::ui::IDOK);
}

} // namespace kalviro
