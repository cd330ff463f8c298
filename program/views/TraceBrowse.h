// Trace browse mode: a small modeless window steps through chosen trace files one at a time,
// showing each in the graph and table views inside a temporary project. Also the base of the
// program's modeless prompt windows.
#pragma once
#include <QString>

#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"
#include "base/ObList.h"

class QLabel;
class QPushButton;

namespace kalviro {

class CKLFile;
class CProject;

// A modeless window with a caption and a text; it clears its owner's open flag and deletes
// itself when it closes.
class CModelessPromptDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CModelessPromptDlg(QWidget* parent = nullptr);
  ~CModelessPromptDlg() override;

  std::string caption;          // empty: the window's own
  std::string text;             // shown in the text control
  int32_t* openFlag = nullptr;  // the owner's flag, cleared when the window goes
  int textControlId = 0;        // 0: no text control
  int32_t helpId = 0;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void closeEvent(QCloseEvent* event) override;
  // The text control, made by the derived window (null when none).
  QLabel* textControl_ = nullptr;
  // Closes the window: the owner's flag cleared, the object deleted afterwards.
  void CloseWindow();

 private:
  bool closing_ = false;
};

class CTraceBrowseDlg : public CModelessPromptDlg {
  Q_OBJECT
 public:
  CTraceBrowseDlg();
  ~CTraceBrowseDlg() override;

  // Adds a path at its sorted place; an empty path or one in the list already is ignored.
  void AddPath(const std::string& path);
  int32_t PathCount() const { return paths_.GetCount(); }
  std::string PathAt(int32_t index) const;
  int32_t CurrentIndex() const { return index_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* PreviousButton() const { return previous_; }

  void OnNext() { Step(+1); }
  void OnPrevious() { Step(-1); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { OnNext(); }
  void OnCancel() override;

 private:
  void Step(int step);
  // The temporary project, when it is the active one.
  static CProject* BrowseProject();
  // Shows the path at the current index in the temporary project.
  void ShowCurrentPath();
  // Asks to save a modified trace: false when the user cancels (or the save fails).
  static bool OfferSave(CKLFile* file);

  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* close_ = nullptr;
  int32_t index_ = 0;
  MyCObList paths_{true};
};

// The application's browse command: choose trace files and open the browse window (unless it
// is open).
void StartTraceBrowser();

} // namespace kalviro
