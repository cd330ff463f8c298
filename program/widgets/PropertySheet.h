// Property sheets and wizards: a sheet shows one page at a time (tabs, or Back/Next/Finish in
// wizard mode). A page gets its controls when it is first shown; at OK only the pages that
// were shown run their OK step, so the values of pages never opened stay as they were.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <QString>
#include <QWidget>

#include "otdr/ui/dialogs.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kalviro {

class CPropertySheet;

// Wizard buttons (SetWizardButtons) and the buttons a test can press.
enum : unsigned { PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4,
                  PSWIZB_DISABLEDFINISH = 0x8 };
enum SheetButton { PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3,
                   PSBTN_CANCEL = 5 };

class CPropertyPage : public QWidget {
  Q_OBJECT
 public:
  CPropertyPage(int dialogId, const QString& caption);
  ~CPropertyPage() override;

  int DialogId() const { return dialogId_; }
  QString Caption() const { return caption_; }
  // The title the sheet shows: the one set by the sheet, else the caption.
  QString Title() const { return title_ ? *title_ : caption_; }
  void SetTitle(const QString* title) { title_ = title; }
  CPropertySheet* Sheet() const { return sheet_; }
  bool IsCreated() const { return created_; }
  void SetModified(bool modified = true) { modified_ = modified; }
  bool IsModified() const { return modified_; }

  // The page's controls come into being: BuildControls, then OnInitDialog. False when the
  // initialisation refused.
  bool Create();

  // Becoming the current page; false refuses.
  virtual bool OnSetActive() { return true; }
  // Before the page is left, and before OK; false keeps the page.
  virtual bool OnKillActive() { return true; }
  // OK of the sheet, for pages that were shown.
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // Wizard steps: 0 the next (previous) page in order, -1 stay, else the dialog id to show.
  virtual int OnWizardNext() { return 0; }
  virtual int OnWizardBack() { return 0; }
  // False keeps the wizard open.
  virtual bool OnWizardFinish() { return true; }

 protected:
  virtual void BuildControls() = 0;
  virtual bool OnInitDialog() { return true; }
  void SetHelpId(int id) { helpId_ = id; }

 private:
  friend class CPropertySheet;
  int dialogId_;
  QString caption_;
  const QString* title_ = nullptr;
  int helpId_ = 0;
  CPropertySheet* sheet_ = nullptr;
  bool created_ = false;
  bool modified_ = false;
};

class CPropertySheet : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  CPropertySheet(const QString& caption, QWidget* parent, bool wizard = false);
  ~CPropertySheet() override;  // the pages belong to the caller and are handed back

  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  int PageIndexOf(int dialogId) const;

  // Makes the page current (leaving the current one first); false when refused.
  bool SetActivePage(int index);
  void SetWizardButtons(unsigned flags);
  // Presses a button as the user would; false when it is hidden or disabled.
  bool PressButton(SheetButton button);
  QPushButton* Button(SheetButton button) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Back();
  void Next();
  void Finish();
  void ShowPage(int index);

  bool wizard_;
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
  unsigned wizardButtons_ = 0;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* heading_ = nullptr;
  QPushButton *back_ = nullptr, *next_ = nullptr, *finish_ = nullptr, *ok_ = nullptr,
              *cancel_ = nullptr;
  bool syncingTabs_ = false;
};

// The sheet in wizard mode with a table of page titles.
class CWizardSheet : public CPropertySheet {
  Q_OBJECT
 public:
  static constexpr int kTitles = 10;
  CWizardSheet(int captionId, QWidget* parent);
  // The page added at index shows PageTitles[index] as its title. index is below 10 and
  // below the number of pages added.
  void SetPageTitle(int index);
  std::array<QString, kTitles> PageTitles;
};

} // namespace kalviro
