// The project view's two small dialogs: which modified trace files to save before they leave
// the project, and the name and module kinds of a new custom folder.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "otdr/ui/dialogs.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kalviro {

class CKLFile;

class CSaveMultipleFilesDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int { kAll = 4355, kNone = 4356 };
  explicit CSaveMultipleFilesDlg(bool mode = false, QWidget* parent = nullptr);

  // Offers the file (null is ignored); the dialog does not own it.
  void AddFile(CKLFile* file);
  // One file: the Yes/No/Cancel question instead of the dialog. IDOK when the chosen files
  // were saved (or the question answered No), IDNO for the dialog's "Não", IDCANCEL when
  // cancelled or when a save that was asked for failed (it is reported and the caller keeps
  // the file).
  int DoModal();
  const std::vector<CKLFile*>& FailedFiles() const { return failed_; }

  QListWidget* List() const { return list_; }
  QPushButton* Button(int id) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void CheckAll(bool on);
  bool SaveOne(CKLFile* file);
  void ReportFailures() const;

  std::vector<CKLFile*> files_;
  std::vector<CKLFile*> failed_;
  bool mode_;
  QListWidget* list_ = nullptr;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

class CAddCustomFolderDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int { kAll = 4462, kNone = 4463 };
  static constexpr const char* kSection = "ProjectView\\AddCustomFolder";

  explicit CAddCustomFolderDlg(QWidget* parent = nullptr);

  QLineEdit* NameEdit() const { return edit_; }
  QListWidget* ModuleList() const { return list_; }
  QPushButton* Button(int id) const;

  std::string m_name;
  // OTDR, WDM, PMD, FM, PM.
  std::array<bool, 5> m_modules{};

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void CheckAll(bool on);
  QLineEdit* edit_ = nullptr;
  QListWidget* list_ = nullptr;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

} // namespace kalviro
