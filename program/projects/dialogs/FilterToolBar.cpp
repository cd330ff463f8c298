/*
 * Fills a tool bar with command buttons and small controls that edit the active project's trace
 * filter. The view list picks which of the filter's two criteria sets the controls and buttons
 * work on. Typed values stay in the controls until StoreControls copies them to that set, and
 * UpdateControls copies the other way, so stepping stores first, moves the start, and shows the
 * set again. Button states are worked out from the set in the update handlers, while toggles write
 * straight to it. Create has to succeed before the controls exist.
 */
#include "projects/dialogs/FilterToolBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include "otdr/ui/commands.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/FiltersDlg.h"

namespace kalviro {
namespace {

// Set at the end of a successful Create and cleared when the bar object is destroyed, so a Create
// that returns false does not touch it.
CFilterToolBar* g_bar = nullptr;

// Command ids of the buttons. Create insists on an action for each of them; RegisterCommands
// handles them all but kFilters.
constexpr uint32_t kFilters = 32954, kPrev = 5, kApply = 33144, kNext = 6, kSteps = 33143,
                   kLocation = 33151, kLocA = 33224, kLocB = 33225, kTwoWay = 33135,
                   kFailed = 33152, kWavelength = 33146, kRetain = 33149;

// A combo box that tells when its list opens and closes.
class ViewCombo : public QComboBox {
 public:
  ViewCombo(QWidget* parent, CFilterToolBar* bar) : QComboBox(parent), bar_(bar) {}
  void showPopup() override {
    // The bar has to hear of it before the list opens: it stores the edits while the current index
    // still names the set they belong to.
    bar_->OnViewListDropDown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    bar_->OnViewListCloseUp();
  }

 private:
  CFilterToolBar* bar_;
};

} // namespace

CFilterToolBar* GetFilterToolBar() { return g_bar; }

CProject* CFilterToolBar::Project() { return AppContext::Get().activeProject; }

// Index 1 of the view list gives the table set; 0 (graph), 2 (both views) and -1 (nothing chosen
// yet) all give the graph set. Null means there is no active project, so callers that have a
// project may use the result unchecked.
FilterCriteria* CFilterToolBar::ChosenSet() const {
  CProject* p = Project();
  if (!p) return nullptr;
  return view_ && view_->currentIndex() == 1 ? &p->filter.table : &p->filter.graph;
}

bool CFilterToolBar::Create(QToolBar* bar, otdr::ui::CommandActions& actions, const QFont& font) {
  const uint32_t buttons[] = {kFilters, kPrev, kApply, kNext, kSteps, kLocation, kLocA, kLocB,
                              kTwoWay, kFailed, kWavelength, kRetain};
  if (!bar) return false;
  // Checked before anything is changed, so a missing action leaves the bar as it was, and the Find
  // calls further down can use their result directly.
  for (uint32_t id : buttons)
    if (!actions.Find(id)) return false;
  // From here on the tool bar is the Qt parent and deletes this object together with itself.
  setParent(bar);
  bar->clear();
  auto label = [&](const QString& text, int width, Qt::Alignment align) {
    auto* l = new QLabel(text, bar);
    l->setFont(font);
    l->setFixedWidth(width);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
  };
  auto combo = [&](QComboBox* box, int id, int width) {
    box->setObjectName(QString::number(id));
    box->setFont(font);
    box->setFixedWidth(width);
    return box;
  };
  auto edit = [&](int id, int width, int length) {
    auto* e = Named(new QLineEdit(bar), id);
    e->setFont(font);
    e->setFixedWidth(width);
    e->setMaxLength(length);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  startLabel_ = label(Q(LoadStr(871)), 35, Qt::AlignLeft);
  start_ = edit(117, 35, 5);
  start_->setText(QStringLiteral("1"));
  stepLabel_ = label(Q(LoadStr(872)), 35, Qt::AlignLeft);
  step_ = edit(118, 30, 6);
  view_ = combo(new ViewCombo(bar, this), 119, 80);
  view_->view()->setMinimumWidth(140);
  for (int id : {867, 866, 9}) view_->addItem(Q(LoadStr(id)));
  // Left without a choice so that the first UpdateControls with a project can take the view from
  // the filter's bothViews.
  view_->setCurrentIndex(-1);
  from_ = combo(new QComboBox(bar), 124, 82);
  to_ = combo(new QComboBox(bar), 125, 82);
  // The items follow the order of kWavelengths because the criteria hold the list index, not the
  // wavelength; sorting or skipping items here would shift the stored range.
  for (QComboBox* box : {from_, to_})
    for (int16_t nm : CTraceFilter::kWavelengths)  // closed up to fit the narrow box: "850nm"
      box->addItem(QString::fromStdString(WavelengthLabel(nm)).remove(QLatin1Char(' ')));
  rangeLabel_ = label(QStringLiteral("<--->"), 35, Qt::AlignHCenter);

  auto add = [&](uint32_t id) { bar->addAction(actions.Find(id)); };
  add(kFilters);
  bar->addSeparator();
  add(kPrev);
  add(kApply);
  add(kNext);
  bar->addSeparator();
  add(kSteps);
  for (QWidget* w : {static_cast<QWidget*>(startLabel_), static_cast<QWidget*>(start_),
                     static_cast<QWidget*>(stepLabel_), static_cast<QWidget*>(step_)})
    bar->addWidget(w);
  bar->addSeparator();
  bar->addWidget(view_);
  bar->addSeparator();
  add(kLocation);
  add(kLocA);
  add(kLocB);
  add(kTwoWay);
  bar->addSeparator();
  add(kFailed);
  bar->addSeparator();
  add(kWavelength);
  bar->addWidget(from_);
  bar->addWidget(rangeLabel_);
  bar->addWidget(to_);
  bar->addSeparator();
  add(kRetain);
  // SetCheck in the update handlers has a visible effect just on checkable actions, so the eight
  // toggles are made checkable here.
  for (uint32_t id : {kSteps, kLocation, kLocA, kLocB, kTwoWay, kFailed, kWavelength, kRetain})
    actions.Find(id)->setCheckable(true);

  connect(view_, &QComboBox::activated, this, [this] { OnViewListSelChange(); });
  g_bar = this;
  connect(this, &QObject::destroyed, [] { g_bar = nullptr; });
  UpdateControls();
  return true;
}

void CFilterToolBar::RegisterCommands(otdr::ui::CommandTarget& target) {
  using otdr::ui::CmdUI;
  target.OnCommand(kPrev, [this] { OnPreviousBatch(); });
  target.OnCommand(kApply, [this] { OnApplyFilters(); });
  target.OnCommand(kNext, [this] { OnNextBatch(); });
  // One handler serves all toggles; id is captured by value so that each registration keeps its
  // own.
  for (uint32_t id : {kSteps, kLocation, kLocA, kLocB, kTwoWay, kFailed, kWavelength, kRetain})
    target.OnCommand(id, [this, id] { OnToggle(id); });
  // While the view list is open, or without a project, a button keeps its state.
  auto state = [this](CmdUI& ui, const std::function<void(CmdUI&, const CTraceFilter&,
                                                         const FilterCriteria&)>& decide) {
    CProject* p = Project();
    // Another project became active: the controls show its values.
    if (p && p != shownProject_ && !listOpen_) UpdateControls();
    const FilterCriteria* set = ChosenSet();
    if (listOpen_ || !p || !set) {
      QAction* a = nullptr;
      // The bar became the combo's parent when the widget was added, so the parent's actions are
      // the buttons. The button's present state is read back and set again; with no such action it
      // is enabled and unchecked.
      if (view_)
        for (QAction* candidate : view_->parentWidget()->actions())
          if (otdr::ui::CommandActions::IdOf(candidate) == ui.id()) a = candidate;
      ui.Enable(a ? a->isEnabled() : true);
      ui.SetCheck(a && a->isChecked() ? 1 : 0);
      return;
    }
    decide(ui, p->filter, *set);
  };
  target.OnUpdate(kPrev, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.Enable(s.steps); });
  });
  target.OnUpdate(kNext, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.Enable(s.steps); });
  });
  target.OnUpdate(kApply, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria&) { u.Enable(true); });
  });
  // The button is down only with both flags set, the same test RefreshEnable makes for the start
  // and step fields.
  target.OnUpdate(kSteps, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.SetCheck(s.steps && s.ranges); });
  });
  target.OnUpdate(kLocation, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.SetCheck(s.location); });
  });
  // The A, B and two-way buttons are merely disabled while location is off. Their flags and checks
  // stay, so switching location on again brings back the earlier choice.
  target.OnUpdate(kLocA, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) {
      u.Enable(s.location);
      u.SetCheck(s.locationA);
    });
  });
  target.OnUpdate(kLocB, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) {
      u.Enable(s.location);
      u.SetCheck(s.locationB);
    });
  });
  target.OnUpdate(kTwoWay, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) {
      u.Enable(s.location);
      u.SetCheck(s.twoWay);
    });
  });
  target.OnUpdate(kFailed, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.SetCheck(s.failedOnly); });
  });
  target.OnUpdate(kWavelength, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter&, const FilterCriteria& s) { u.SetCheck(s.wavelength); });
  });
  target.OnUpdate(kRetain, [state](CmdUI& ui) {
    state(ui, [](CmdUI& u, const CTraceFilter& f, const FilterCriteria&) { u.SetCheck(f.retain); });
  });
}

void CFilterToolBar::UpdateControls() {
  CProject* p = Project();
  if (!p || !view_) return;
  shownProject_ = p;
  // The filter decides the view just while nothing is chosen; later calls, also after a change of
  // project, keep the user's choice.
  if (view_->currentIndex() < 0) view_->setCurrentIndex(p->filter.bothViews ? 2 : 0);
  const FilterCriteria* set = ChosenSet();
  start_->setText(QString::number(set->start));
  step_->setText(QString::number(set->stepSize));
  from_->setCurrentIndex(set->wavelengthFrom);
  to_->setCurrentIndex(set->wavelengthTo);
  RefreshEnable();
}

void CFilterToolBar::StoreControls() {
  if (!view_) return;
  Profile::App().WriteInt("Filters", "LastViewSel", view_->currentIndex());
  CProject* p = Project();
  if (!p) return;
  // Must be set from the same index that ChosenSet looks at: with index 2 the controls edit the
  // graph set and bothViews is true.
  p->filter.bothViews = view_->currentIndex() == 2;
  FilterCriteria* set = ChosenSet();
  set->start = AToI(S(start_->text()));
  set->stepSize = AToI(S(step_->text()));
  set->wavelengthFrom = from_->currentIndex();
  set->wavelengthTo = to_->currentIndex();
  // Comes last, when the flag and the set hold their new values.
  p->filter.Prepare();
}

void CFilterToolBar::RefreshEnable() {
  const FilterCriteria* set = ChosenSet();
  if (!set) return;
  const bool steps = set->steps && set->ranges;
  for (QWidget* w : {static_cast<QWidget*>(startLabel_), static_cast<QWidget*>(start_),
                     static_cast<QWidget*>(stepLabel_), static_cast<QWidget*>(step_)})
    w->setEnabled(steps);
  for (QWidget* w : {static_cast<QWidget*>(from_), static_cast<QWidget*>(rangeLabel_),
                     static_cast<QWidget*>(to_)})
    w->setEnabled(set->wavelength);
}

void CFilterToolBar::OnApplyFilters() {
  CProject* p = Project();
  if (!p || p->files.empty()) return;
  StoreControls();
  // Index 0 passes (true, false) to the hook, 1 passes (false, true) and 2 passes true twice.
  const int sel = view_->currentIndex();
  if (FilterHooks().applyFilters) FilterHooks().applyFilters(sel == 0 || sel == 2, sel == 1 || sel == 2);
}

void CFilterToolBar::OnPreviousBatch() {
  // Stores first so that a start or step typed just before the click counts. With start 11 and
  // step 5 the batch then begins at 6, and after another click at 1.
  StoreControls();
  FilterCriteria* set = ChosenSet();
  if (!set) return;
  set->start -= set->stepSize;
  bool clamped = false;
  if (set->start < 1) {
    set->start = 1;
    clamped = true;
  }
  // Has to run before OnApplyFilters, which stores the controls again: the old text in the start
  // field would otherwise overwrite the new start.
  UpdateControls();
  if (!clamped) OnApplyFilters();
}

void CFilterToolBar::OnNextBatch() {
  StoreControls();
  FilterCriteria* set = ChosenSet();
  if (!set) return;
  // Project() needs no check here, as a set exists only with a project. With 12 fibres and step 5
  // the start goes from 1 to 6 and then 11; it is never moved past the total.
  const int32_t total = Project()->totalFibers;
  if (set->start + set->stepSize <= total) set->start += set->stepSize;
  else set->start = total;
  const bool atEnd = set->start >= total;
  UpdateControls();
  if (!atEnd) OnApplyFilters();
}

void CFilterToolBar::OnToggle(uint32_t id) {
  CProject* p = Project();
  FilterCriteria* set = ChosenSet();
  if (!p || !set) return;
  switch (id) {
    case kSteps:
      // ranges follows steps, since the step fields and the button's check need both.
      set->steps = !set->steps;
      set->ranges = set->steps;
      break;
    case kLocation: set->location = !set->location; break;
    case kLocA: set->locationA = !set->locationA; break;
    case kLocB: set->locationB = !set->locationB; break;
    case kTwoWay: set->twoWay = !set->twoWay; break;
    case kFailed: set->failedOnly = !set->failedOnly; break;
    case kWavelength: set->wavelength = !set->wavelength; break;
    // Belongs to the whole filter and not to a set, and no control's enabling depends on it, so
    // RefreshEnable is skipped.
    case kRetain: p->filter.retain = !p->filter.retain; return;
    default: return;
  }
  RefreshEnable();
}

void CFilterToolBar::OnViewListDropDown() {
  // The edits go to the set chosen so far; once another entry is picked, UpdateControls fills the
  // fields from the new set and the typed text would be gone.
  StoreControls();
  listOpen_ = true;
}

void CFilterToolBar::OnViewListCloseUp() { listOpen_ = false; }

void CFilterToolBar::OnViewListSelChange() { UpdateControls(); }

} // namespace kalviro
