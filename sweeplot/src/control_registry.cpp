/*
 * Keeps a table of control classes and creates a control as a QWidget from its class id or program
 * id. Registration, lookup and creation share the table behind Table(), keyed by the normalised
 * class id. The plot control and its property page are entered by a static initialiser at the end,
 * through the same call a host can repeat.
 */
#include "sweeplot/control_registry.h"

#include "sweeplot/sweeplot_proppage.h"

#include <QHash>

namespace otdr::controls {

namespace {

struct Entry {
  QString progId;
  ControlFactory factory = nullptr;
};

// Built on first use, because registration runs during static initialisation, when a
// namespace-scope table in another file might not be constructed yet.
QHash<QString, Entry>& Table() {
  static QHash<QString, Entry> table;
  return table;
}

// "{12ab-cd}" and " 12AB-CD" both give the key "12AB-CD".
QString Key(const QString& clsid) {
  QString k = clsid.trimmed().toUpper();
  if (k.startsWith(QLatin1Char('{'))) k = k.mid(1);
  if (k.endsWith(QLatin1Char('}'))) k.chop(1);
  return k;
}

const Entry* Find(const QString& name) {
  auto it = Table().constFind(Key(name));
  if (it != Table().constEnd()) return &*it;
  for (const Entry& e : Table())
    if (e.progId.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &e;
  return nullptr;
}

}  // namespace

bool RegisterControlClass(const QString& clsid, const QString& progId, ControlFactory factory) {
  if (Key(clsid).isEmpty() || progId.isEmpty() || !factory) return false;
  auto it = Table().find(Key(clsid));
  // The same class id with the same factory succeeds again and replaces the program id; a
  // different factory is refused and the old entry stays.
  if (it != Table().end() && it->factory != factory) return false;
  Table().insert(Key(clsid), Entry{progId, factory});
  return true;
}

bool UnregisterControlClass(const QString& clsid) { return Table().remove(Key(clsid)) > 0; }

QWidget* CreateControl(const QString& clsidOrProgId, QWidget* parent) {
  const Entry* e = Find(clsidOrProgId);
  return e ? e->factory(parent) : nullptr;
}

bool IsControlRegistered(const QString& clsidOrProgId) { return Find(clsidOrProgId) != nullptr; }

}  // namespace otdr::controls

namespace {
constexpr int32_t kSelfRegClassError = int32_t(0x80040201u);
QWidget* MakePlot(QWidget* parent) { return new CSweeplotCtrl(parent); }
QWidget* MakePropPage(QWidget* parent) { return new CSweeplotPropPage(parent); }
}  // namespace

int32_t SweeplotRegisterServer(void) {
  using namespace otdr::controls;
  if (!RegisterControlClass(QStringLiteral(SWEEPLOT_CLSID), QStringLiteral(SWEEPLOT_PROGID), MakePlot))
    return kSelfRegClassError;
  if (!RegisterControlClass(QStringLiteral(SWEEPLOT_PROPPAGE_CLSID), QStringLiteral(SWEEPLOT_PROPPAGE_PROGID),
                            MakePropPage))
    return kSelfRegClassError;
  return 0;
}

int32_t SweeplotUnregisterServer(void) {
  using namespace otdr::controls;
  // Both removals run before the test, so a missing plot class does not leave the property page
  // registered.
  const bool a = UnregisterControlClass(QStringLiteral(SWEEPLOT_CLSID));
  const bool b = UnregisterControlClass(QStringLiteral(SWEEPLOT_PROPPAGE_CLSID));
  return a && b ? 0 : kSelfRegClassError;
}

// Loading the library registers its classes, as an installed control would be.
static const int32_t kRegisteredAtLoad = SweeplotRegisterServer();
