#include "projects/dialogs/PrefPages.h"

#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "projects/view/ProjectView.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"
#include "projects/dialogs/DialogUtil.h"

namespace kalviro {
namespace {

constexpr int kSheetCaption = 908;

template <class B>
B* Button(QWidget* parent, QLayout* layout, int id, const char* text) {
  auto* b = Named(new B(QString::fromUtf8(text), parent), id);
  layout->addWidget(b);
  return b;
}

void MarkOnClick(CPropertyPage* page, std::initializer_list<int> ids) {
  for (int id : ids)
    QObject::connect(Ctl<QAbstractButton>(page, id), &QAbstractButton::clicked, page,
                     [page] { page->SetModified(true); });
}

// The index of the checked radio among ids, -1 when none.
int RadioIndex(const QWidget* page, std::initializer_list<int> ids) {
  int i = 0;
  for (int id : ids) {
    if (Checked(Ctl<QAbstractButton>(page, id))) return i;
    ++i;
  }
  return -1;
}

} // namespace

// ---- General -------------------------------------------------------------------------------

CPrefGeneral::CPrefGeneral(COtdrDoc* doc) : CPropertyPage(820, QStringLiteral("Geral")), doc_(doc) {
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
  MarkOnClick(this, {4543, 4420, 1004, 1003});
}

bool CPrefGeneral::OnInitDialog() {
  SetHelpId(4130);
  SetChecked(Ctl<QCheckBox>(this, 4543), showEventsBeforeOffset != 0);
  const int ids[3] = {4420, 1004, 1003};
  if (lengthUnit >= 0 && lengthUnit <= 2) SetChecked(Ctl<QRadioButton>(this, ids[lengthUnit]), true);
  return true;
}

void CPrefGeneral::OnOK() {
  showEventsBeforeOffset = Checked(Ctl<QCheckBox>(this, 4543));
  const int unit = RadioIndex(this, {4420, 1004, 1003});
  if (unit >= 0) lengthUnit = unit;
  if (!doc_) return;
  doc_->m_bEventsBeforeOffset = showEventsBeforeOffset != 0;
  doc_->SetLengthUnit(static_cast<int16_t>(lengthUnit));
}

// ---- Zoom and marker -------------------------------------------------------------------------

CPrefZoomMkr::CPrefZoomMkr(COtdrApp& app)
    : CPropertyPage(825, QString::fromUtf8("Zoom && Marcador")), app_(app) {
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
  const int ids[3] = {4546, 4493, 1019};
  if (zoomSource >= 0 && zoomSource <= 2) SetChecked(Ctl<QRadioButton>(this, ids[zoomSource]), true);
  return true;
}

void CPrefZoomMkr::OnOK() {
  const int source = RadioIndex(this, {4546, 4493, 1019});
  if (source >= 0) zoomSource = source;
  app_.m_bZoomFromFile = zoomSource == 0;
  app_.m_bKeepZoom = zoomSource == 1;
}

// ---- Project ---------------------------------------------------------------------------------

CPrefProj::CPrefProj(CProjectView& view) : CPropertyPage(822, QStringLiteral("Projeto")), view_(view) {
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
  view_.SetAutoOpenLastProject(openLastProject != 0);
  view_.SetAutoRemoveEmptyDirs(removeEmptyFolders != 0);
}

// ---- Trace display ---------------------------------------------------------------------------

CPrefTrace::CPrefTrace(COtdrApp& app)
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

bool CPrefTrace::OnKillActive() {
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
  if (!OnKillActive()) return;
  app_.m_nCurrentTraceThickness = thickness;
  app_.m_bDottedTrace = dotted != 0;
  app_.m_bEventBar = eventBar != 0;
  app_.m_bEventNumbering = eventNumbering != 0;
  app_.m_bGrid = grid != 0;
}

// ---- Event table -----------------------------------------------------------------------------

CPrefEventTable::CPrefEventTable(COtdrApp& app)
    : CPropertyPage(827, QStringLiteral("Tabela de eventos")), app_(app) {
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
  app_.m_bShowAllEventTables = currentOnly == 0;
}

// ---- Level markers ---------------------------------------------------------------------------

CPrefAuxMarkers::CPrefAuxMarkers(COtdrApp& app)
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
  connect(Ctl<QRadioButton>(this, 4420), &QRadioButton::clicked, this, [this] { OnDefaultValues(); });
  connect(Ctl<QRadioButton>(this, 4568), &QRadioButton::clicked, this, [this] { OnUserValues(); });
}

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

void CPrefAuxMarkers::OnDefaultValues() {
  if (!Checked(Ctl<QRadioButton>(this, 4420))) return;
  for (int id : {4567, 4569}) Ctl<QLineEdit>(this, id)->setEnabled(false);
  Ctl<QLineEdit>(this, 4567)->setText(QStringLiteral("20"));
  Ctl<QLineEdit>(this, 4569)->setText(QStringLiteral("25.0"));
  SetModified(true);
}

void CPrefAuxMarkers::OnUserValues() {
  ReadRegistry();
  if (!Checked(Ctl<QRadioButton>(this, 4420))) {
    for (int id : {4567, 4569}) Ctl<QLineEdit>(this, id)->setEnabled(true);
    SetModified(true);
  }
  ShowFields();
}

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

void CPrefAuxMarkers::OnOK() {
  if (!Exchange()) return;
  app_.m_nAuxMinSpacing = minSpacing;
  app_.m_dAuxSlopeDiff = slopeDiff;
  Profile& p = Profile::App();
  p.WriteInt(section, "Min. Spacing (Sample Pts.)", minSpacing);
  p.WriteString(section, "Rel. Slope Diff. (%)", Format("%f", slopeDiff));
  p.WriteInt(section, "Default Values", Checked(Ctl<QRadioButton>(this, 4420)) ? 1 : 0);
}

bool RunPreferences(COtdrApp* app, QWidget* parent) {
  if (!app) return false;
  CPrefGeneral general(app->Doc());
  CPrefZoomMkr zoom(*app);
  CPrefTrace trace(*app);
  CPrefEventTable eventTable(*app);
  CPrefAuxMarkers markers(*app);
  CPropertySheet sheet(Q(LoadStr(kSheetCaption)), parent);
  sheet.AddPage(&general);
  sheet.AddPage(&zoom);
  // The project page needs the project view, which owns its settings.
  auto* view = dynamic_cast<CProjectView*>(app->ProjectView());
  std::unique_ptr<CPrefProj> project;
  if (view) {
    project = std::make_unique<CPrefProj>(*view);
    sheet.AddPage(project.get());
  }
  for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&trace, &eventTable, &markers})
    sheet.AddPage(page);
  return sheet.DoModal() == otdr::ui::IDOK;
}

} // namespace kalviro
