/*
 * Builds two modal dialogs in code and turns their buttons into results for the caller. For
 * saving, files are queued with AddFile before DoModal, which asks a plain question for a single
 * file and otherwise shows a checklist; both paths save through SaveOne, and the failures it
 * collects turn the result into IDCANCEL. For a custom folder, the constructor loads the module
 * choices from the profile, OnInitDialog puts them into the controls, and OnOK copies name and
 * ticks back to the public members and stores the choices for the next time.
 */
#include "projects/view/ProjectDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/KLFile.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

constexpr int kSaveChanges = 302;  // "Deseja salvar as alterações feitas em\n\n"
constexpr int kCannotSave = 759;   // "Não foi possível salvar o arquivo."
// Profile value names in the index order of m_modules. OnOK pairs the two by index, so changing
// one order alone would store a choice under another module's name.
constexpr const char* kModuleKeys[5] = {"OTDR", "WDM", "PMD", "FM", "PM"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Gives null for an unknown id, so a caller that uses the result directly, as OnInitDialog does
// with IDOK, relies on the constructor having registered that button.
QPushButton* FindButton(const std::vector<std::pair<int, QPushButton*>>& buttons, int id) {
  for (const auto& [bid, button] : buttons)
    if (bid == id) return button;
  return nullptr;
}

} // namespace

// ---- save several files ----

CSaveMultipleFilesDlg::CSaveMultipleFilesDlg(bool mode, QWidget* parent) : Dialog(parent), mode_(mode) {
  setWindowTitle(QStringLiteral("Salvamento de vários arquivos"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Os seguintes arquivos foram modificados; verifique-os para salvar:")));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("files"));
  layout->addWidget(list_);
  layout->addWidget(new QLabel(QStringLiteral("Deseja salvar os arquivos selecionados?")));
  auto* row = new QHBoxLayout;
  auto add = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    // An auto-default button takes Enter while it has the focus; switching this off leaves Enter
    // to the one button marked as default.
    b->setAutoDefault(false);
    buttons_.emplace_back(id, b);
    row->addWidget(b);
    return b;
  };
  QPushButton* yes = add(otdr::ui::IDOK, "Sim");
  yes->setDefault(true);
  QPushButton* no = add(otdr::ui::IDNO, "Não");
  QPushButton* cancel = add(otdr::ui::IDCANCEL, "Cancelar");
  QPushButton* all = add(kAll, "Selecionar tudo");
  QPushButton* none = add(kNone, "Desfazer seleção de tudo");
  layout->addLayout(row);
  connect(yes, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Ends the dialog without passing through OnOK, so SaveOne is not reached and no file is
  // written.
  connect(no, &QPushButton::clicked, this, [this] {
    CheckAll(false);
    EndDialog(otdr::ui::IDNO);
  });
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

QPushButton* CSaveMultipleFilesDlg::Button(int id) const { return FindButton(buttons_, id); }

void CSaveMultipleFilesDlg::AddFile(CKLFile* file) {
  if (file) files_.push_back(file);
}

bool CSaveMultipleFilesDlg::SaveOne(CKLFile* file) {
  if (file->Save(std::string())) return true;
  // DoModal reads this list afterwards to choose its result, so each failed save has to be
  // recorded here.
  failed_.push_back(file);
  return false;
}

void CSaveMultipleFilesDlg::ReportFailures() const {
  std::string text = LoadStr(kCannotSave) + "\n";
  // The text already ends in a line break and each path brings another, which puts a blank line
  // between the message and the first path.
  for (const CKLFile* f : failed_) text += "\n" + f->path;
  MessageBoxText(text, "", MB_OK | MB_ICONEXCLAMATION);
}

int CSaveMultipleFilesDlg::DoModal() {
  // A second run on the same object must not inherit the failures of the first; the queued files,
  // in contrast, are kept.
  failed_.clear();
  if (files_.size() == 1) {
    CKLFile* file = files_.front();
    MessageBoxRequest box;
    box.stringId = kSaveChanges;
    box.text = LoadStr(kSaveChanges) + file->path;
    box.type = MB_YESNOCANCEL | MB_ICONQUESTION;
    switch (GetPrompts().MessageBox(box)) {
      case IDYES:
        if (!SaveOne(file)) {
          ReportFailures();
          return otdr::ui::IDCANCEL;
        }
        return otdr::ui::IDOK;
      case IDNO:
        return otdr::ui::IDOK;
      default:
        return otdr::ui::IDCANCEL;
    }
  }
  const int result = Dialog::DoModal();
  // Only OnOK saves files from the checklist, so failures matter for IDOK alone. Files that were
  // saved before or after the failing one stay saved although the caller gets IDCANCEL.
  if (result == otdr::ui::IDOK && !failed_.empty()) {
    ReportFailures();
    return otdr::ui::IDCANCEL;
  }
  return result;
}

bool CSaveMultipleFilesDlg::OnInitDialog() {
  list_->clear();
  for (CKLFile* file : files_) {
    auto* row = new QListWidgetItem(Q(file->label), list_);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Checked);
    // The row carries the file's address so that OnOK can find the object again; the file
    // therefore has to outlive the dialog.
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(file)));
  }
  return true;
}

void CSaveMultipleFilesDlg::CheckAll(bool on) {
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CSaveMultipleFilesDlg::OnOK() {
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* row = list_->item(i);
    auto* file = static_cast<CKLFile*>(row->data(Qt::UserRole).value<void*>());
    // A failed save does not stop the loop: the remaining ticked files still get their turn, and
    // DoModal reports the failures together.
    if (row->checkState() == Qt::Checked && file) SaveOne(file);
  }
  EndDialog(otdr::ui::IDOK);
}

// ---- add custom folder ----

CAddCustomFolderDlg::CAddCustomFolderDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(QStringLiteral("Adicionar pasta personalizada"));
  Profile& profile = Profile::App();
  // A missing profile value counts as 1, so modules start ticked. The second and third entries are
  // fixed to false and not read from the profile.
  m_modules = {profile.GetInt(kSection, "OTDR", 1) != 0, false, false,
               profile.GetInt(kSection, "FM", 1) != 0, profile.GetInt(kSection, "PM", 1) != 0};
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Adicionar pasta aos seguintes módulos:")));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("modules"));
  layout->addWidget(list_);
  auto* checks = new QHBoxLayout;
  auto add = [&](QHBoxLayout* row, int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    buttons_.emplace_back(id, b);
    row->addWidget(b);
    return b;
  };
  QPushButton* all = add(checks, kAll, "Selecionar tudo");
  QPushButton* none = add(checks, kNone, "Desmarcar tudo");
  layout->addLayout(checks);
  layout->addWidget(new QLabel(QStringLiteral("Digite o nome da pasta personalizada:")));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("name"));
  layout->addWidget(edit_);
  auto* row = new QHBoxLayout;
  QPushButton* ok = add(row, otdr::ui::IDOK, "OK");
  ok->setDefault(true);
  QPushButton* cancel = add(row, otdr::ui::IDCANCEL, "Cancelar");
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  // The button pointer is captured by value because the local variable is gone once the
  // constructor returns.
  connect(edit_, &QLineEdit::textChanged, this,
          [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
}

QPushButton* CAddCustomFolderDlg::Button(int id) const { return FindButton(buttons_, id); }

bool CAddCustomFolderDlg::OnInitDialog() {
  list_->clear();
  // Only the OTDR module is offered.
  auto* row = new QListWidgetItem(Q(LoadStr(IDS_MODULE_OTDR)), list_);
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(m_modules[0] ? Qt::Checked : Qt::Unchecked);
  // The row stores its index into m_modules, which OnOK uses to write the tick back.
  row->setData(Qt::UserRole, 0);
  edit_->setText(Q(m_name));
  // A folder needs a name: OK waits for one.
  Button(otdr::ui::IDOK)->setEnabled(!edit_->text().isEmpty());
  edit_->setFocus();
  return true;
}

void CAddCustomFolderDlg::CheckAll(bool on) {
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CAddCustomFolderDlg::OnOK() {
  m_name = edit_->text().toStdString();
  // An empty name keeps the dialog open and leaves the profile untouched; m_name has already taken
  // the empty text by then.
  if (m_name.empty()) return;
  for (int i = 0; i < list_->count(); ++i) {
    const int kind = list_->item(i)->data(Qt::UserRole).toInt();
    // Only modules with a row are updated. With the single row of index 0, the other four entries
    // keep the constructor's values and are written back unchanged below.
    if (kind >= 0 && kind < 5) m_modules[static_cast<size_t>(kind)] = list_->item(i)->checkState() == Qt::Checked;
  }
  Profile& profile = Profile::App();
  for (int i = 0; i < 5; ++i) profile.WriteInt(kSection, kModuleKeys[i], m_modules[static_cast<size_t>(i)] ? 1 : 0);
  EndDialog(otdr::ui::IDOK);
}

} // namespace kalviro
