// The instrument configuration sheet and its five pages (general, OTDR settings, default
// trace information, instrument configuration, printer). A page builds its controls when it
// is first shown; a shown page takes its controls' values when it is left and on OK, and its
// list selections on OK; a page never shown keeps the values it was given.
#pragma once
#include <QWidget>

#include <vector>

#include "instrument/ui/BootConfig.h"
#include "otdr/ui/dialogs.h"

class QTabWidget;

namespace kalviro {

class CConfigPage : public QWidget {
  Q_OBJECT
 public:
  CConfigPage(InstrConfigValues& values, const QString& title, int dialogId);
  const QString& Title() const { return title_; }
  int DialogId() const { return dialogId_; }
  bool WasShown() const { return shown_; }
  // Builds the controls and shows the values (first showing only).
  void Activate();
  // Controls to values (save) or values to controls.
  virtual void Exchange(bool save) = 0;
  // The list selections into the values, as when the page's window goes.
  virtual void TakeSelections() {}

 protected:
  virtual void Build() = 0;
  InstrConfigValues& v_;
  // The size of the record the values came from (fields it lacks are not offered).
  size_t recordSize_ = CBootConfig::kMaxSize;
  friend class CInstrConfigSheet;

 private:
  QString title_;
  int dialogId_;
  bool shown_ = false;
};

class CInstrGeneralPage : public CConfigPage {
  Q_OBJECT
 public:
  explicit CInstrGeneralPage(InstrConfigValues& values);
  void Exchange(bool save) override;
  void TakeSelections() override;

 protected:
  void Build() override;
};

class CInstrSettingsPage : public CConfigPage {
  Q_OBJECT
 public:
  explicit CInstrSettingsPage(InstrConfigValues& values);
  void Exchange(bool save) override;

 protected:
  void Build() override;
};

class CDefaultTraceInfoPage : public CConfigPage {
  Q_OBJECT
 public:
  explicit CDefaultTraceInfoPage(InstrConfigValues& values);
  void Exchange(bool save) override;

 protected:
  void Build() override;
};

class CInstrConfigPage : public CConfigPage {
  Q_OBJECT
 public:
  explicit CInstrConfigPage(InstrConfigValues& values);
  void Exchange(bool save) override;
  void TakeSelections() override;

 protected:
  void Build() override;
};

class CInstrPrinterPage : public CConfigPage {
  Q_OBJECT
 public:
  explicit CInstrPrinterPage(InstrConfigValues& values);
  void Exchange(bool save) override;
  void TakeSelections() override;

 protected:
  void Build() override;
};

class CInstrConfigSheet : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  // The pages of a record of recordSize bytes; the settings page is left out for a
  // fibre-break locator.
  CInstrConfigSheet(InstrConfigValues& values, size_t recordSize, bool fbl, QWidget* parent = nullptr);
  ~CInstrConfigSheet() override;

  QTabWidget* Tabs() const { return tabs_; }
  const std::vector<CConfigPage*>& Pages() const { return pages_; }
  // Shows a page (by its position), as clicking its tab does.
  void SetActivePage(int index);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QTabWidget* tabs_;
  std::vector<CConfigPage*> pages_;
  int current_ = -1;
};

}  // namespace kalviro
