// The program as the opener of project files (.prv) and trace files (.sor, .trc) in the
// user's desktop: an XDG desktop entry, a MIME package naming the file types, and the
// default-application choice, all in the user's data folder. The start-up test and its
// dialog.
#pragma once
#include <string>

#include <QCheckBox>
#include <QLabel>

#include "otdr/ui/dialogs.h"

namespace kalviro {

// The program identifiers (the MIME types' descriptions).
inline constexpr const char* kProjectProgId = "Orvanta OTDR Kalviro III Project File";
inline constexpr const char* kTraceProgId = "Orvanta OTDR Kalviro III Bellcore Trace";
inline constexpr const char* kDesktopFile = "otdrkalviro.desktop";

// The user's data folder (XDG_DATA_HOME).
std::string AssociationRoot();
// The user's default applications ($XDG_CONFIG_HOME/mimeapps.list).
std::string DefaultApplicationsList();

// ext with its dot (".sor"). True when the MIME package gives ext the type described by
// progId, that type's default application is the program's desktop entry, and the entry
// starts programPath (compared without regard to case) with the file argument.
bool IsAssociated(const std::string& ext, const std::string& progId, const std::string& programPath);
// Makes it so; false when a file cannot be written.
bool Associate(const std::string& ext, const std::string& progId, const std::string& programPath);
// Takes ext out of the program's MIME package; true when it was there.
bool RemoveAssociation(const std::string& ext);

// "Associações do arquivo": the three file types with their state, and the choice to stop
// the start-up test. OK associates the checked types and removes the others.
class CFileAssocDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  CFileAssocDlg(bool atStartup, QWidget* parent);
  bool NeverCheck() const { return neverCheck_; }
  void SetNeverCheck(bool on) { neverCheck_ = on; }
  // Check states in the order .prv, .sor, .trc.
  bool Checked(int index) const { return checked_[index]; }
  void SetChecked(int index, bool on) { checked_[index] = on; }
  QCheckBox* Box(int index) const { return boxes_[index]; }
  QCheckBox* NeverBox() const { return neverBox_; }
  QLabel* Prompt() const { return prompt_; }
  QLabel* StateText(int index) const { return states_[index]; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool atStartup_;
  bool checked_[3] = {};
  bool associated_[3] = {};
  bool neverCheck_ = true;
  QCheckBox* boxes_[3];
  QLabel* states_[3];
  QLabel* prompt_;
  QCheckBox* neverBox_;
};

// The start-up test (only while "Check Registration" is on): the dialog comes up when a type
// is not associated with this program.
void CheckFileAssociations(QWidget* parent);

} // namespace kalviro
