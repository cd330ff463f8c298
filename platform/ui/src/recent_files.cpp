/*
 * Keeps a list of recently used paths, newest first, and shows it in a menu. ReadList and
 * WriteList exchange the entries with a settings store through caller-supplied functions, using
 * numbered entry names. UpdateMenu replaces a range of command ids in a menu with the current
 * entries, shortened by DisplayName.
 */
#include "otdr/ui/recent_files.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include "otdr/ui/commands.h"

namespace otdr::ui {

RecentFileList::RecentFileList(QString section, QString entryFormat, int size, int maxDisplayLength)
    : section_(std::move(section)), entryFormat_(std::move(entryFormat)), size_(size),
      maxDisplay_(maxDisplayLength) {}

// Stored entries count from 1: the format "File%d" and index 0 give "File1".
QString RecentFileList::EntryName(int index) const {
  QString name = entryFormat_;
  return name.replace("%d", QString::number(index + 1));
}

QString RecentFileList::operator[](int index) const {
  return index >= 0 && index < Count() ? paths_[index] : QString();
}

// A path already listed in other letter case is moved to the front with its new spelling. When the
// list is too long, the oldest entries drop off.
void RecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  for (int i = 0; i < paths_.size(); ++i) {
    if (paths_[i].compare(path, Qt::CaseInsensitive) == 0) {
      paths_.removeAt(i);
      break;
    }
  }
  paths_.prepend(path);
  while (paths_.size() > size_) paths_.removeLast();
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < paths_.size()) paths_.removeAt(index);
}

void RecentFileList::ReadList(const std::function<QString(const QString&, const QString&)>& get) {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    QString p = get(section_, EntryName(i));
    // Empty entries are skipped, so gaps in the store close up.
    if (!p.isEmpty()) paths_.append(p);
  }
}

void RecentFileList::WriteList(
    const std::function<void(const QString&, const QString&, const QString&)>& set) const {
  // Writes all slots. Those beyond the list get an empty string from operator[], which overwrites
  // entries left from a longer list.
  for (int i = 0; i < size_; ++i) set(section_, EntryName(i), (*this)[i]);
}

QString RecentFileList::DisplayName(int index) const {
  QString path = (*this)[index];
  if (path.size() <= maxDisplay_) return path;
  auto isSep = [](QChar c) { return c == '\\' || c == '/'; };
  int last = -1;
  for (int i = path.size() - 1; i >= 0; --i)
    if (isSep(path[i])) {
      last = i;
      break;
    }
  QString name = path.mid(last + 1);
  // A name that alone exceeds the limit is returned whole.
  if (last < 0 || name.size() > maxDisplay_) return name;
  // The root ("C:\" or "/") stays; leading folders give way to "..." until the rest fits.
  int rootEnd = 0;
  if (path.size() >= 3 && path[1] == ':' && isSep(path[2]))
    rootEnd = 3;
  else if (isSep(path[0]))
    rootEnd = 1;
  QString root = path.left(rootEnd);
  QChar sep = path[last];
  int start = rootEnd;
  // "C:\data\traces\a.sor" has 20 characters. With a limit of 19, dropping "data" gives
  // "C:\...\traces\a.sor", which just fits; with a limit of 15 the loop runs out and
  // "C:\...\a.sor" is used below.
  while (start < last) {
    QString candidate = root + "..." + sep + path.mid(start);
    // Nothing has been left out while start is still at the root, so that candidate is not
    // accepted.
    if (candidate.size() <= maxDisplay_ && start > rootEnd) return candidate;
    int next = start;
    while (next < last && !isSep(path[next])) ++next;
    start = next + 1;
  }
  QString candidate = root + "..." + sep + name;
  return candidate.size() <= maxDisplay_ ? candidate : name;
}

void RecentFileList::UpdateMenu(QMenu* menu, uint32_t firstId, const QString& placeholder,
                                const std::function<QAction*(uint32_t)>& actionOf) const {
  if (!menu) return;
  auto inRange = [&](QAction* a) {
    uint32_t id = CommandActions::IdOf(a);
    return id >= firstId && id < firstId + static_cast<uint32_t>(size_);
  };
  // The list takes the place of the first item of the range (the end when there is none).
  QList<QAction*> all = menu->actions();
  int at = static_cast<int>(all.size());
  for (int i = 0; i < all.size(); ++i)
    if (inRange(all[i])) {
      at = i;
      break;
    }
  for (QAction* a : all)
    if (inRange(a)) menu->removeAction(a);
  all = menu->actions();
  // No item before position at was removed, so the index now names the item that followed the
  // range. In Open, 1, 2, Exit it is 1 and finds Exit. Inserting each entry before that item keeps
  // their order; null appends.
  QAction* before = at < all.size() ? all[at] : nullptr;
  int n = std::min(Count(), size_);
  // Runs once for an empty list, to show the disabled placeholder.
  for (int i = 0; i < std::max(n, 1); ++i) {
    QAction* a = actionOf(firstId + static_cast<uint32_t>(i));
    if (!a) continue;
    if (n == 0) {
      a->setText(placeholder);
      a->setEnabled(false);
    } else {
      QString shown = DisplayName(i);
      // A single ampersand would be taken as a shortcut mark and vanish from the path.
      shown.replace("&", "&&");
      // The path is filled in last, so a percent sign followed by a digit in it is not taken for a
      // placeholder.
      a->setText(QString("&%1 %2").arg(i + 1).arg(shown));
      a->setEnabled(true);
    }
    menu->insertAction(before, a);
  }
}

}  // namespace otdr::ui
