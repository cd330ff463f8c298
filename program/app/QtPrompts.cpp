/*
 * Shows message boxes, file dialogs and the colour dialog through Qt, translating between Win32
 * conventions (piped filters, one-based filter index, OFN flags, COLORREF) and Qt's. Each dialog
 * takes its parent from Owner, so it opens over the window in use. NameFilters builds the list
 * that FileDialog both shows and searches to report the filter chosen. InstallQtTranslation stands
 * apart: it loads Qt's own Brazilian Portuguese texts and needs a live application object.
 */
#include "app/QtPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/StringTable.h"
#include "app/OtdrApp.h"
#include "app/MainFrame.h"
#include "otdr/ui/dialogs.h"

namespace kalviro {
namespace {

// Never a wait or progress window: those close under the prompt (see PromptParent).
QWidget* Owner() {
  // A modal window comes first because it blocks input to the windows beneath it; the main frame
  // is the last resort.
  if (QWidget* owner = otdr::ui::PromptParent(QApplication::activeModalWidget())) return owner;
  if (QWidget* owner = otdr::ui::PromptParent(QApplication::activeWindow())) return owner;
  COtdrApp* app = COtdrApp::Get();
  return app ? app->MainFrame() : nullptr;
}

} // namespace

// Reads text and pattern in pairs and stops at the first empty text, which the closing "||"
// produces. "Trace (*.a)|*.a;*.b||" gives one entry, "Trace (*.a *.b)".
QStringList NameFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    if (text.isEmpty()) break;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';')) {
      const QString t = p.trimmed();
      if (!t.isEmpty()) patterns << t;
    }
    // The text often shows the patterns already: they are not repeated.
    if (text.endsWith(')') && text.contains('(')) text = text.left(text.lastIndexOf('(')).trimmed();
    out << text + " (" + patterns.join(' ') + ")";
  }
  return out;
}

int QtPrompts::MessageBox(const MessageBoxRequest& r) {
  return otdr::ui::ShowMessageBox(Owner(), QString::fromStdString(r.text),
                                  QString::fromStdString(r.caption.empty() ? LoadStr(IDS_APP_TITLE) : r.caption),
                                  r.type, r.helpId);
}

std::optional<FileDialogResult> QtPrompts::FileDialog(const FileDialogRequest& r) {
  QFileDialog dlg(Owner());
  if (!r.title.empty()) dlg.setWindowTitle(QString::fromStdString(r.title));
  dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  const bool several = !r.save && (r.flags & OFN_ALLOWMULTISELECT);
  dlg.setFileMode(r.save ? QFileDialog::AnyFile
                         : (several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  if (!(r.flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.defaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(r.defaultExt));
  const QStringList filters = NameFilters(r.filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    const int index = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex - 1 : 0;
    dlg.selectNameFilter(filters[index]);
  }
  if (!r.initialName.empty()) dlg.selectFile(QString::fromStdString(r.initialName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  FileDialogResult result;
  result.path = dlg.selectedFiles().front().toStdString();
  if (several)
    for (const QString& file : dlg.selectedFiles()) result.paths.push_back(file.toStdString());
  // The result counts from 1. A filter not in the list gives -1 + 1 = 0, which the next line lifts
  // to 1; a request without filters ends there too.
  result.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (result.filterIndex < 1) result.filterIndex = 1;
  return result;
}

std::optional<uint32_t> QtPrompts::ChooseColor(uint32_t initial) {
  // COLORREF is 0x00BBGGRR.
  QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
  QColor chosen = QColorDialog::getColor(start, Owner());
  if (!chosen.isValid()) return std::nullopt;
  // Red goes in the low byte and the top byte stays 0: pure blue comes back as 0x00FF0000.
  return static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
         (static_cast<uint32_t>(chosen.blue()) << 16);
}

bool InstallQtTranslation() {
  static QTranslator* translator = nullptr;
  if (translator) return true;
  // The application owns the translator as its parent. A failed load leaves the static pointer
  // null, so a later call tries again.
  auto* loaded = new QTranslator(QCoreApplication::instance());
  if (!loaded->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}

} // namespace kalviro
