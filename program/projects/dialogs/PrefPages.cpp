/*
 * Builds the preferences sheet and carries its settings between the controls and the objects that
 * own them. A page typically copies its settings into plain integers when constructed, creates its
 * controls in BuildControls, shows the values in OnInitDialog, and reads the controls and writes
 * the owner in OnOK. The level marker page differs: it loads from the profile and saves to both
 * the profile and the application. Controls are found by numeric id within their page, so the same
 * id can mean different things on two pages. RunPreferences creates the pages and leaves out those
 * whose view does not exist.
 */
#include "projects/dialogs/PrefPages.h"

#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <QPushButton>

#include "services/ProjectViewOps.h"
#include "views/TabView.h"
#include "views/grids/GridDialogs.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "widgets/DialogUtil.h"

namespace kalviro {
namespace {

constexpr int kSheetCaption = 908;

// The id given here is the only handle the other methods have on the control: they look it up
// again with Ctl and keep no pointer. Captions are UTF-8 because many hold accented letters.
template <class B>
B* Button(QWidget* parent, QLayout* layout, int id, const char* text) {
  auto* b = Named(new B(QString::fromUtf8(text), parent), id);
  layout->addWidget(b);
  return b;
}

// Call this after the controls exist, since each id is looked up at once. It listens to clicked,
// which Qt emits for a user's click but not for setChecked, so filling a page does not have to
// count as a change.
void MarkOnClick(CPropertyPage* page, std::initializer_list<int> ids) {
  for (int id : ids)
    QObject::connect(Ctl<QAbstractButton>(page, id), &QAbstractButton::clicked, page,
                     [page] { page->SetModified(true); });
}

// The index of the checked radio among ids, -1 when none.
int RadioIndex(const QWidget* page, std::initializer_list<int> ids) {
  // The position in the list is the value that gets stored, so its order matters: with {4420,
  // 1004, 1003} and 1004 checked the result is 1.
  int i = 0;
  for (int id : ids) {
    if (Checked(Ctl<QAbstractButton>(page, id))) return i;
    ++i;
  }
  return -1;
}

// The averaging choice of the two grid pages: splice boxes only, others only, or both.
void AddSpliceKinds(CPropertyPage* page, QBoxLayout* layout, const QString& title, const char* bothText) {
  // Qt makes radio buttons exclusive among those with the same parent. With the group box as
  // parent, these three do not disturb other radio buttons on the page.
  auto* group = new QGroupBox(title, page);
  auto* gl = new QVBoxLayout(group);
  Button<QRadioButton>(group, gl, 4256, "apenas caixas de emendas");
  Button<QRadioButton>(group, gl, 4257, "apenas caixas que não sejam de emenda");
  Button<QRadioButton>(group, gl, 4600, bothText);
  layout->addWidget(group);
}

// Exactly one of the three flags is expected to be set; the constructors derive the third from the
// other two.
void ShowSpliceKinds(CPropertyPage* page, int spliceOnly, int nonSpliceOnly, int both) {
  SetChecked(Ctl<QRadioButton>(page, 4256), spliceOnly != 0);
  SetChecked(Ctl<QRadioButton>(page, 4257), nonSpliceOnly != 0);
  SetChecked(Ctl<QRadioButton>(page, 4600), both != 0);
}

// The panes store just the first two flags. "Both" is saved as the two of them being 0, so the
// third value stays on the page.
void ReadSpliceKinds(const CPropertyPage* page, int* spliceOnly, int* nonSpliceOnly, int* both) {
  *spliceOnly = Checked(Ctl<QRadioButton>(page, 4256));
  *nonSpliceOnly = Checked(Ctl<QRadioButton>(page, 4257));
  *both = Checked(Ctl<QRadioButton>(page, 4600));
}

} // namespace

// ---- General -------------------------------------------------------------------------------

CPrefGeneral::CPrefGeneral(DocumentState* doc) : CPropertyPage(820, QStringLiteral("Geral")), doc_(doc) {
  // The document may be null; the page then starts with the box clear and unit 0, metres.
  showEventsBeforeOffset = doc && doc->m_bEventsBeforeOffset ? 1 : 0;
  lengthUnit = doc ? doc->LengthUnit() : 0;
}

void CPrefGeneral::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Button<QCheckBox>(this, layout, 4543, "Exibir eventos antes do desvio horizontal");
  auto* group = new QGroupBox(QStringLiteral("Unidade de comprimento"), this);
  auto* gl = new QVBoxLayout(group);
  Button<QRadioButton>(group, gl, 4420, "Metros");
  Button<QRadioButton>(group, gl, 1004, "Pés");
  Button<QRadioButton>(group, gl, 1003, "Milhas");
  layout->addWidget(group);
  layout->addStretch(1);
  auto* tolerance = Button<QPushButton>(this, layout, 4578, "Tolerância do evento");
  tolerance->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The dialog keeps its own value; the page does not look at its result.
  connect(tolerance, &QPushButton::clicked, this, [this] {
    CEventToleranceDlg dialog(this);
    dialog.DoModal();
  });
  MarkOnClick(this, {4543, 4420, 1004, 1003});
}

bool CPrefGeneral::OnInitDialog() {
  SetHelpId(4130);
  SetChecked(Ctl<QCheckBox>(this, 4543), showEventsBeforeOffset != 0);
  // The place in this array is the unit number: 0 metres, 1 feet, 2 miles. OnOK lists the ids in
  // the same order, and the two must stay in step.
  const int ids[3] = {4420, 1004, 1003};
  // A unit outside 0..2 would index past the array, so no button is checked for it.
  if (lengthUnit >= 0 && lengthUnit <= 2) SetChecked(Ctl<QRadioButton>(this, ids[lengthUnit]), true);
  return true;
}

void CPrefGeneral::OnOK() {
  showEventsBeforeOffset = Checked(Ctl<QCheckBox>(this, 4543));
  const int unit = RadioIndex(this, {4420, 1004, 1003});
  // With no button checked RadioIndex gives -1, and the earlier unit is kept.
  if (unit >= 0) lengthUnit = unit;
  // Without a document the choices stay in the page's fields and go no further.
  if (!doc_) return;
  doc_->m_bEventsBeforeOffset = showEventsBeforeOffset != 0;
  doc_->SetLengthUnit(static_cast<int16_t>(lengthUnit));
}

// ---- Zoom and marker -------------------------------------------------------------------------

CPrefZoomMkr::CPrefZoomMkr(AppServices& app)
    : CPropertyPage(825, QString::fromUtf8("Zoom && Marcador")), app_(app) {
  // Two flags become one choice, and the file flag wins: with both set the result is 0, with only
  // m_bKeepZoom it is 1, with neither it is 2.
  zoomSource = app.m_bZoomFromFile ? 0 : app.m_bKeepZoom ? 1 : 2;
}

void CPrefZoomMkr::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Button<QRadioButton>(this, layout, 4546, "Recuperar config. Zoom e Marcador do arquivo");
  Button<QRadioButton>(this, layout, 4493, "Manter configurações atuais de Zoom e Marcador");
  Button<QRadioButton>(this, layout, 1019, "Usar configurações-padrão de Zoom e Marcador");
  layout->addStretch(1);
  MarkOnClick(this, {4546, 4493, 1019});
}

bool CPrefZoomMkr::OnInitDialog() {
  SetHelpId(4138);
  // The same order as in OnOK, since the index is the value of zoomSource.
  const int ids[3] = {4546, 4493, 1019};
  if (zoomSource >= 0 && zoomSource <= 2) SetChecked(Ctl<QRadioButton>(this, ids[zoomSource]), true);
  return true;
}

void CPrefZoomMkr::OnOK() {
  const int source = RadioIndex(this, {4546, 4493, 1019});
  if (source >= 0) zoomSource = source;
  // Both flags are written from the one choice, so at most one is true afterwards; choice 2, the
  // defaults, clears both.
  app_.m_bZoomFromFile = zoomSource == 0;
  app_.m_bKeepZoom = zoomSource == 1;
}

// ---- Project ---------------------------------------------------------------------------------

CPrefProj::CPrefProj(ProjectViewOps& view) : CPropertyPage(822, QStringLiteral("Projeto")), view_(view) {
  // The project view holds these two settings, so the page reads and writes them through its
  // accessors and needs a live view for as long as it exists.
  openLastProject = view.AutoOpenLastProject() ? 1 : 0;
  removeEmptyFolders = view.AutoRemoveEmptyDirs() ? 1 : 0;
}

void CPrefProj::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Button<QCheckBox>(this, layout, 4544, "Carregar último projeto aberto ao iniciar");
  Button<QCheckBox>(this, layout, 4545, "Remover pastas vazias com o projeto carregado");
  layout->addStretch(1);
  MarkOnClick(this, {4544, 4545});
}

bool CPrefProj::OnInitDialog() {
  SetHelpId(4136);
  SetChecked(Ctl<QCheckBox>(this, 4544), openLastProject != 0);
  SetChecked(Ctl<QCheckBox>(this, 4545), removeEmptyFolders != 0);
  return true;
}

void CPrefProj::OnOK() {
  openLastProject = Checked(Ctl<QCheckBox>(this, 4544));
  removeEmptyFolders = Checked(Ctl<QCheckBox>(this, 4545));
  // Nothing reaches the view before this point, so leaving the sheet without OnOK keeps its
  // settings as they were.
  view_.SetAutoOpenLastProject(openLastProject != 0);
  view_.SetAutoRemoveEmptyDirs(removeEmptyFolders != 0);
}

// ---- Trace display ---------------------------------------------------------------------------

CPrefTrace::CPrefTrace(AppServices& app)
    : CPropertyPage(821, QString::fromUtf8("Exibição do traço")), app_(app) {
  thickness = app.m_nCurrentTraceThickness;
  dotted = app.m_bDottedTrace;
  eventBar = app.m_bEventBar;
  eventNumbering = app.m_bEventNumbering;
  grid = app.m_bGrid;
}

void CPrefTrace::BuildControls() {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Espessura do traço atual:"), this), 0, 0);
  auto* edit = Named(new QLineEdit(this), 4550);
  edit->setFixedWidth(50);
  layout->addWidget(edit, 0, 1);
  auto* spin = Named(new UpDown(edit, this), 4331);
  layout->addWidget(spin, 0, 2);
  auto* checks = new QVBoxLayout;
  Button<QCheckBox>(this, checks, 4549, "Traço pontilhado");
  Button<QCheckBox>(this, checks, 4547, "Barra de eventos");
  Button<QCheckBox>(this, checks, 4548, "Numeração do evento");
  Button<QCheckBox>(this, checks, 1045, "Grade");
  layout->addLayout(checks, 1, 0, 1, 3);
  layout->setRowStretch(2, 1);
  layout->setColumnStretch(3, 1);
  MarkOnClick(this, {4549, 4547, 4548, 1045});
  // textEdited is emitted for typing but not for setText, so filling the edit in OnInitDialog does
  // not mark the page. Steps of the arrows are reported by their own signal below.
  connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
  connect(spin, &UpDown::Stepped, this, [this] { SetModified(true); });
}

bool CPrefTrace::OnInitDialog() {
  SetHelpId(4137);
  Ctl<UpDown>(this, 4331)->SetRange(1, 5);
  Ctl<QLineEdit>(this, 4550)->setText(QString::number(thickness));
  SetChecked(Ctl<QCheckBox>(this, 4549), dotted != 0);
  SetChecked(Ctl<QCheckBox>(this, 4547), eventBar != 0);
  SetChecked(Ctl<QCheckBox>(this, 4548), eventNumbering != 0);
  SetChecked(Ctl<QCheckBox>(this, 1045), grid != 0);
  return true;
}

// Moves the controls into the fields, and is used both on leaving the page and by OnOK. The number
// is checked first: a false result means that none of the fields has changed.
bool CPrefTrace::OnKillActive() {
  // ExchangeInt works on a local copy, so a rejected entry cannot leave a bad number in thickness.
  // The accepted range is 1 to 10.
  int32_t value = thickness;
  if (!ExchangeInt(Ctl<QLineEdit>(this, 4550), 1, 10, &value)) return false;
  thickness = value;
  dotted = Checked(Ctl<QCheckBox>(this, 4549));
  eventBar = Checked(Ctl<QCheckBox>(this, 4547));
  eventNumbering = Checked(Ctl<QCheckBox>(this, 4548));
  grid = Checked(Ctl<QCheckBox>(this, 1045));
  return true;
}

void CPrefTrace::OnOK() {
  // The controls are read again, because they may have changed since the page was last left. With
  // a bad thickness nothing is written to the application, not even the check boxes.
  if (!OnKillActive()) return;
  app_.m_nCurrentTraceThickness = thickness;
  app_.m_bDottedTrace = dotted != 0;
  app_.m_bEventBar = eventBar != 0;
  app_.m_bEventNumbering = eventNumbering != 0;
  app_.m_bGrid = grid != 0;
}

// ---- Event table -----------------------------------------------------------------------------

CPrefEventTable::CPrefEventTable(AppServices& app)
    : CPropertyPage(827, QStringLiteral("Tabela de eventos")), app_(app) {
  // The page holds the opposite of the application's flag: "show all" set means the box is clear.
  // OnOK turns it round again.
  currentOnly = app.m_bShowAllEventTables ? 0 : 1;
}

void CPrefEventTable::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Button<QCheckBox>(this, layout, 4553, "Exibir apenas tabela de eventos atuais");
  layout->addStretch(1);
  MarkOnClick(this, {4553});
}

bool CPrefEventTable::OnInitDialog() {
  SetHelpId(4133);
  SetChecked(Ctl<QCheckBox>(this, 4553), currentOnly != 0);
  return true;
}

void CPrefEventTable::OnOK() {
  currentOnly = Checked(Ctl<QCheckBox>(this, 4553));
  // Inverted back: a checked box gives false, a clear one true.
  app_.m_bShowAllEventTables = currentOnly == 0;
}

// ---- Event grid ------------------------------------------------------------------------------

CPrefEventGrid::CPrefEventGrid(CTabView& view)
    : CPropertyPage(823, QStringLiteral("Grade de eventos")), view_(view) {
  // The values shown come from the pane for false only. OnOK writes both panes, so after it they
  // agree even if they differed before.
  const CEventGridPane& grid = view.EventGridPage(false);
  fixStatistics = grid.statisticsFixed ? 1 : 0;
  nonSpliceBoxesOnly = grid.nonSpliceBoxesOnly ? 1 : 0;
  spliceBoxesOnly = grid.spliceBoxesOnly ? 1 : 0;
  // The pane has no flag for "both"; it is taken to be meant when neither restriction is set. With
  // flags 0 and 0 this gives 1, with 1 and 0 it gives 0.
  bothKinds = !nonSpliceBoxesOnly && !spliceBoxesOnly ? 1 : 0;
  allItems = grid.averageAll ? 1 : 0;
}

void CPrefEventGrid::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Button<QCheckBox>(this, layout, 4551, "Fixar colunas/linhas das estatísticas");
  auto* items = new QGroupBox(this);
  auto* il = new QVBoxLayout(items);
  // These two get a group box of their own, so that they form a choice apart from the splice
  // buttons added below.
  Button<QRadioButton>(items, il, 1003, "Itens exibidos");
  Button<QRadioButton>(items, il, 4222, "Todos os itens");
  layout->addWidget(items);
  AddSpliceKinds(this, layout, QString::fromUtf8("Calcular médias usando"), "both SpliceBoxes and non-SpliceBoxes");
  layout->addStretch(1);
  MarkOnClick(this, {4551, 1003, 4222, 4256, 4257, 4600});
}

bool CPrefEventGrid::OnInitDialog() {
  SetHelpId(4132);
  SetChecked(Ctl<QCheckBox>(this, 4551), fixStatistics != 0);
  SetChecked(Ctl<QRadioButton>(this, allItems ? 4222 : 1003), true);
  ShowSpliceKinds(this, spliceBoxesOnly, nonSpliceBoxesOnly, bothKinds);
  return true;
}

void CPrefEventGrid::OnOK() {
  fixStatistics = Checked(Ctl<QCheckBox>(this, 4551));
  // The second id in the list stands for all items. If neither button is checked the index is -1,
  // which counts as displayed items only.
  allItems = RadioIndex(this, {1003, 4222}) == 1 ? 1 : 0;
  ReadSpliceKinds(this, &spliceBoxesOnly, &nonSpliceBoxesOnly, &bothKinds);
  // The loop visits both event grid panes, the one for false and the one for true, so they share
  // one set of options.
  for (bool test : {false, true}) {
    CEventGridPane& grid = view_.EventGridPage(test);
    grid.statisticsFixed = fixStatistics ? 1 : 0;
    grid.nonSpliceBoxesOnly = nonSpliceBoxesOnly ? 1 : 0;
    grid.spliceBoxesOnly = spliceBoxesOnly ? 1 : 0;
    grid.averageAll = allItems ? 1 : 0;
  }
}

// ---- Micro-bending grid ------------------------------------------------------------------------

CPrefMBGrid::CPrefMBGrid(CTabView& view)
    : CPropertyPage(824, QStringLiteral("Grade Macrobending")), view_(view) {
  const CMicroBendGridPane& grid = view.MicroBendPage(false);
  nonSpliceBoxesOnly = grid.nonSpliceOnly ? 1 : 0;
  spliceBoxesOnly = grid.spliceBoxesOnly ? 1 : 0;
  // Derived as on the event grid page: 1 only when neither restriction is set.
  bothKinds = !nonSpliceBoxesOnly && !spliceBoxesOnly ? 1 : 0;
  // The limit is a static member of the pane class, so there is one value for all its panes and no
  // pane object is needed to read it.
  deltaLimit = CMicroBendGridPane::deltaLimit;
}

void CPrefMBGrid::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  AddSpliceKinds(this, layout, QString(), "both, SpliceBoxes and non-SpliceBoxes");
  auto* limits = Button<QPushButton>(this, layout, 4552, "Limites delta...");
  limits->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // This button is not in the MarkOnClick list, because opening the dialog changes nothing yet;
  // OnDeltaLimits marks the page itself after an OK.
  connect(limits, &QPushButton::clicked, this, [this] { OnDeltaLimits(); });
  // Shown as on the dialog; the page neither sets nor reads it.
  Button<QCheckBox>(this, layout, 33212, "Sempre atualizar automaticamente");
  layout->addStretch(1);
  MarkOnClick(this, {4256, 4257, 4600});
}

bool CPrefMBGrid::OnInitDialog() {
  SetHelpId(4134);
  ShowSpliceKinds(this, spliceBoxesOnly, nonSpliceBoxesOnly, bothKinds);
  return true;
}

void CPrefMBGrid::OnDeltaLimits() {
  CDeltaLimitDlg dialog(this);
  // The page keeps the limit as an integer in thousandths of the dialog's unit: 250 is shown as
  // 0.25.
  dialog.value = static_cast<float>(deltaLimit * 0.001);
  if (dialog.DoModal() != otdr::ui::IDOK) return;
  // Adding 0.5 before the cut to an integer rounds to the nearest thousandth. The float nearest to
  // 0.7 lies just below it and gives about 699.99999, which would be cut to 699; with the 0.5 it
  // becomes 700.
  deltaLimit = static_cast<int32_t>(dialog.value * 1000.0 + 0.5);
  // The new limit is still only in the page; the pane class gets it in OnOK.
  SetModified(true);
}

void CPrefMBGrid::OnOK() {
  ReadSpliceKinds(this, &spliceBoxesOnly, &nonSpliceBoxesOnly, &bothKinds);
  // The two splice flags belong to each pane and are written to both, while the static limit needs
  // a single assignment after the loop.
  for (bool summary : {false, true}) {
    CMicroBendGridPane& grid = view_.MicroBendPage(summary);
    grid.spliceBoxesOnly = spliceBoxesOnly ? 1 : 0;
    grid.nonSpliceOnly = nonSpliceBoxesOnly ? 1 : 0;
  }
  CMicroBendGridPane::deltaLimit = deltaLimit;
}

// ---- Trace test overview ---------------------------------------------------------------------

CPrefPFOverView::CPrefPFOverView(CTabView& view)
    : CPropertyPage(826, QString::fromUtf8("Visão geral do teste de traço")), view_(view) {
  const CPassFailOverviewPane& overview = view.TestOverviewPage();
  whichFiles = overview.showAll ? 1 : 0;
  // nameStyle runs against the pane's flag: 0 means file names, 1 full paths.
  nameStyle = overview.showFileName ? 0 : 1;
}

void CPrefPFOverView::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* files = new QGroupBox(this);
  auto* fl = new QVBoxLayout(files);
  Button<QRadioButton>(files, fl, 4254, "Arquivos reprovados");
  Button<QRadioButton>(files, fl, 4222, "Todos os arquivos");
  layout->addWidget(files);
  auto* names = new QGroupBox(this);
  auto* nl = new QVBoxLayout(names);
  Button<QRadioButton>(names, nl, 4420, "Nomes de arquivos");
  Button<QRadioButton>(names, nl, 4554, "Caminhos completos");
  layout->addWidget(names);
  layout->addStretch(1);
  MarkOnClick(this, {4222, 4254, 4420, 4554});
}

bool CPrefPFOverView::OnInitDialog() {
  SetHelpId(4135);
  SetChecked(Ctl<QRadioButton>(this, whichFiles ? 4222 : 4254), true);
  SetChecked(Ctl<QRadioButton>(this, nameStyle ? 4554 : 4420), true);
  return true;
}

void CPrefPFOverView::OnOK() {
  // The order of the ids gives the meaning: failed files are 0, all files 1. No checked button
  // gives -1 and so counts as 0.
  whichFiles = RadioIndex(this, {4254, 4222}) == 1 ? 1 : 0;
  nameStyle = RadioIndex(this, {4420, 4554}) == 1 ? 1 : 0;
  CPassFailOverviewPane& overview = view_.TestOverviewPage();
  overview.showAll = whichFiles == 1 ? 1 : 0;
  // Turned back to the pane's sense, so style 0 sets showFileName to 1.
  overview.showFileName = nameStyle == 0 ? 1 : 0;
}

// ---- Level markers ---------------------------------------------------------------------------

CPrefAuxMarkers::CPrefAuxMarkers(AppServices& app)
    : CPropertyPage(829, QString::fromUtf8("Marcadores de nível")), app_(app) {}

void CPrefAuxMarkers::BuildControls() {
  auto* layout = new QGridLayout(this);
  layout->addWidget(Named(new QRadioButton(QString::fromUtf8("Valores-padrão"), this), 4420), 0, 0, 1, 2);
  layout->addWidget(Named(new QRadioButton(QString::fromUtf8("Usar valores do usuário"), this), 4568), 1, 0, 1, 2);
  layout->addWidget(new QLabel(QString::fromUtf8("Comprimento mínimo marcadores auxiliares (pontos amostra)"), this), 2, 0);
  layout->addWidget(Named(new QLineEdit(this), 4567), 2, 1);
  layout->addWidget(new QLabel(QString::fromUtf8("Rel. rampa-diferença (porcentagem - %)"), this), 3, 0);
  layout->addWidget(Named(new QLineEdit(this), 4569), 3, 1);
  layout->setRowStretch(4, 1);
  // The two buttons have handlers of their own in place of MarkOnClick, because a click also has
  // to change the edits' text and enabled state.
  connect(Ctl<QRadioButton>(this, 4420), &QRadioButton::clicked, this, [this] { OnDefaultValues(); });
  connect(Ctl<QRadioButton>(this, 4568), &QRadioButton::clicked, this, [this] { OnUserValues(); });
}

// Loads the stored pair into the fields without touching the controls; ShowFields has to follow to
// make it visible. The slope is kept as text in the profile because it has a fraction.
void CPrefAuxMarkers::ReadRegistry() {
  Profile& p = Profile::App();
  minSpacing = p.GetInt(section, "Min. Spacing (Sample Pts.)", 20);
  slopeDiff = AToF(p.GetString(section, "Rel. Slope Diff. (%)", "17.5"));
}

void CPrefAuxMarkers::ShowFields() {
  Ctl<QLineEdit>(this, 4567)->setText(QString::number(minSpacing));
  Ctl<QLineEdit>(this, 4569)->setText(DoubleText(slopeDiff));
}

bool CPrefAuxMarkers::OnInitDialog() {
  SetHelpId(4113);
  // A missing entry counts as 1, so a profile without it opens on the default values with both
  // edits disabled.
  const bool defaults = Profile::App().GetInt(section, "Default Values", 1) != 0;
  SetChecked(Ctl<QRadioButton>(this, defaults ? 4420 : 4568), true);
  if (defaults) {
    Ctl<QLineEdit>(this, 4567)->setText(QStringLiteral("20"));
    Ctl<QLineEdit>(this, 4569)->setText(QStringLiteral("25.0"));
    Ctl<QLineEdit>(this, 4567)->setEnabled(false);
    Ctl<QLineEdit>(this, 4569)->setEnabled(false);
  }
  ReadRegistry();
  ShowFields();
  return true;
}

// Only the edits receive the default numbers here. The fields minSpacing and slopeDiff follow when
// Exchange next reads the edits.
void CPrefAuxMarkers::OnDefaultValues() {
  if (!Checked(Ctl<QRadioButton>(this, 4420))) return;
  for (int id : {4567, 4569}) Ctl<QLineEdit>(this, id)->setEnabled(false);
  Ctl<QLineEdit>(this, 4567)->setText(QStringLiteral("20"));
  Ctl<QLineEdit>(this, 4569)->setText(QStringLiteral("25.0"));
  SetModified(true);
}

// Goes back to the last stored pair, which replaces whatever the edits showed. The edits are
// enabled again only when the default button is really off.
void CPrefAuxMarkers::OnUserValues() {
  ReadRegistry();
  if (!Checked(Ctl<QRadioButton>(this, 4420))) {
    for (int id : {4567, 4569}) Ctl<QLineEdit>(this, id)->setEnabled(true);
    SetModified(true);
  }
  ShowFields();
}

// Both numbers are checked on local copies and taken over together: a spacing of 30 with a slope
// of 120 fails and leaves both fields as they were. A bad spacing ends the check before the slope
// is looked at.
bool CPrefAuxMarkers::Exchange() {
  int32_t spacing = minSpacing;
  double slope = slopeDiff;
  if (!ExchangeInt(Ctl<QLineEdit>(this, 4567), 1, 99, &spacing) ||
      !ExchangeDouble(Ctl<QLineEdit>(this, 4569), 1.0, 99.0, &slope))
    return false;
  minSpacing = spacing;
  slopeDiff = slope;
  return true;
}

bool CPrefAuxMarkers::OnKillActive() { return Exchange(); }

// Reads the edits again and, if either is out of range, saves nothing. Otherwise the application
// gets the values for this run and the profile keeps them for ReadRegistry.
void CPrefAuxMarkers::OnOK() {
  if (!Exchange()) return;
  app_.m_nAuxMinSpacing = minSpacing;
  app_.m_dAuxSlopeDiff = slopeDiff;
  Profile& p = Profile::App();
  p.WriteInt(section, "Min. Spacing (Sample Pts.)", minSpacing);
  // The key must match the one in ReadRegistry, which turns the text back into a number; 17.5 is
  // written as 17.500000.
  p.WriteString(section, "Rel. Slope Diff. (%)", Format("%f", slopeDiff));
  p.WriteInt(section, "Default Values", Checked(Ctl<QRadioButton>(this, 4420)) ? 1 : 0);
}

bool RunPreferences(AppServices* app, QWidget* parent) {
  if (!app) return false;
  // The pages are locals that hold references to the application and its views, so they live just
  // as long as the modal run below. The document passed here may be null, which the page handles.
  CPrefGeneral general(app->Doc());
  CPrefZoomMkr zoom(*app);
  CPrefTrace trace(*app);
  CPrefEventTable eventTable(*app);
  CPrefAuxMarkers markers(*app);
  CPropertySheet sheet(Q(LoadStr(kSheetCaption)), parent);
  sheet.AddPage(&general);
  sheet.AddPage(&zoom);
  // The project page needs the project view, which owns its settings.
  ProjectViewOps* view = app->ProjectView();
  // Declared outside the block, since the sheet is given a plain pointer and the page must still
  // exist when DoModal runs.
  std::unique_ptr<CPrefProj> project;
  if (view) {
    project = std::make_unique<CPrefProj>(*view);
    sheet.AddPage(project.get());
  }
  sheet.AddPage(&trace);
  sheet.AddPage(&eventTable);
  // The grid pages need the table view, which owns their settings.
  auto* tableView = dynamic_cast<CTabView*>(app->m_pTabView);
  // The cast above gives null both for a missing view and for one of another type. These pointers
  // then stay empty and none of the three pages is added.
  std::unique_ptr<CPrefEventGrid> eventGrid;
  std::unique_ptr<CPrefMBGrid> microBendGrid;
  std::unique_ptr<CPrefPFOverView> testOverview;
  if (tableView) {
    eventGrid = std::make_unique<CPrefEventGrid>(*tableView);
    microBendGrid = std::make_unique<CPrefMBGrid>(*tableView);
    testOverview = std::make_unique<CPrefPFOverView>(*tableView);
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{eventGrid.get(), microBendGrid.get(), testOverview.get()})
      sheet.AddPage(page);
  }
  // Added after the optional pages, so it is the last one whichever views exist.
  sheet.AddPage(&markers);
  // True only when the sheet was closed with OK; any other result gives false, as a null
  // application does.
  return sheet.DoModal() == otdr::ui::IDOK;
}

} // namespace kalviro
