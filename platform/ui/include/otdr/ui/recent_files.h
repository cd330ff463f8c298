#pragma once
// A most-recently-used list of file paths with its menu items (the framework's recent file
// list): the newest first, a path already listed moves to the front (compared without regard
// to case), at most `size` entries.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QMenu;
class QAction;

namespace otdr::ui {

class RecentFileList {
 public:
  RecentFileList(QString section, QString entryFormat, int size, int maxDisplayLength);

  const QString& Section() const { return section_; }
  QString EntryName(int index) const;  // the entry format with index + 1 ("File1")
  int Size() const { return size_; }
  int Count() const { return static_cast<int>(paths_.size()); }
  QString operator[](int index) const;  // empty outside the list

  void Add(const QString& path);
  void Remove(int index);

  // Storage through the caller's settings: get answers the stored text (empty when none),
  // set stores one (an empty text for an entry that is no longer used).
  void ReadList(const std::function<QString(const QString& section, const QString& key)>& get);
  void WriteList(
      const std::function<void(const QString& section, const QString& key, const QString& value)>& set) const;

  // The text shown for entry index: the path, shortened to the display length with "..." in
  // place of leading folders; the file name alone when even that is too long.
  QString DisplayName(int index) const;

  // Puts the entries into menu in place of the items with ids firstId..firstId+size-1 (the
  // placeholder included): "&1 name" ... with the commands' ids; with no entry, the
  // placeholder text greyed.
  void UpdateMenu(QMenu* menu, uint32_t firstId, const QString& placeholder,
                  const std::function<QAction*(uint32_t id)>& actionOf) const;

 private:
  QString section_;
  QString entryFormat_;
  int size_;
  int maxDisplay_;
  QStringList paths_;
};

}  // namespace otdr::ui
