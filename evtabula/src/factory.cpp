// Creating the library's objects by class identifier, and the seams of evtabula_ctrl.h.
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>

#include "evtabula/evtabula_dialogs.h"
#include "hooks.h"

namespace evtabula {

namespace {

// Creates the control or its property page from an identifier, and routes modal dialogs, menus and
// clipboard writes through three process-wide hooks. An empty hook means the Qt default, so
// setting an empty function restores it.
ModalRunner g_modalRunner;
MenuRunner g_menuRunner;
ClipboardWriter g_clipboardWriter;

// Braces go only as a pair: "{AB}" becomes "AB", while "{AB" stays as it is.
QString Bare(QString id) {
  id = id.trimmed();
  if (id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}'))) id = id.mid(1, id.size() - 2);
  return id;
}

bool Matches(const QString& id, const char* classId, const char* progId) {
  const QString bare = Bare(id);
  return bare.compare(Bare(QString::fromLatin1(classId)), Qt::CaseInsensitive) == 0 ||
         bare.compare(QString::fromLatin1(progId), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Returns null for an unknown identifier. A parent, if given, owns the new widget; otherwise the
// caller does.
QWidget* CreateEvtabulaObject(const QString& classId, QWidget* parent) {
  if (Matches(classId, kControlClassId, kControlProgId)) return new CEvtabulaCtrl(parent);
  if (Matches(classId, kPropPageClassId, kPropPageProgId)) return new CEvtabulaPropPage(parent);
  return nullptr;
}

void SetModalRunner(ModalRunner runner) { g_modalRunner = std::move(runner); }
void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }
void SetClipboardWriter(ClipboardWriter writer) { g_clipboardWriter = std::move(writer); }

int RunModal(QDialog& dialog) {
  if (g_modalRunner) return g_modalRunner(dialog);
  const int result = dialog.exec();
  // Escape can end a dialog with Qt's 0, which becomes kIdCancel here; a replaced runner's result
  // is not translated.
  return result == QDialog::Rejected ? kIdCancel : result;
}

QAction* RunMenu(QMenu& menu, const QPoint& globalPos) {
  if (g_menuRunner) return g_menuRunner(menu, globalPos);
  return menu.exec(globalPos);
}

bool WriteClipboard(const QString& text) {
  if (g_clipboardWriter) return g_clipboardWriter(text);
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Success means only that a clipboard exists, as setText reports nothing.
  if (!clipboard) return false;
  clipboard->setText(text);
  return true;
}

}  // namespace evtabula
