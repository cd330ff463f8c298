/*
 * Checks a RecentFileList from the outside, through indexed access, its settings callbacks and the
 * menu it fills. The list is built from a section name, a key pattern, a capacity and a display
 * length, and newer entries stand at lower indexes. Reading and writing go through functions
 * supplied by the caller, so a plain map serves as the settings store. The menu test needs the
 * QApplication to exist before any widget is made, and ties menu entries to command ids through
 * CommandActions.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>

#include "otdr/ui/commands.h"
#include "otdr/ui/recent_files.h"
#include "qt_app.h"

using namespace otdr::ui;

TEST(ui_RecentFiles, NewestFirstMovedWithoutRegardToCaseAndTrimmed) {
  RecentFileList list("Recent File List", "File%d", 3, 30);
  list.Add("/a/one.sor");
  list.Add("/a/two.sor");
  // Differs from the first entry only in case, so it replaces it, takes the new spelling and moves
  // to the front; the count stays 2.
  list.Add("/A/ONE.sor");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "/A/ONE.sor");
  EXPECT_EQ(list[1], "/a/two.sor");
  list.Add("/a/3.sor");
  list.Add("/a/4.sor");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "/A/ONE.sor");
  list.Remove(0);
  // An index past the end changes nothing.
  list.Remove(7);
  EXPECT_EQ(list[0], "/a/3.sor");
  EXPECT_EQ(list[5], "");
  EXPECT_EQ(list.EntryName(0), "File1");
}

TEST(ui_RecentFiles, ReadAndWriteThroughTheCallersSettings) {
  // The empty File2 is skipped on reading, so File3 lands at index 1 without a gap.
  std::map<QString, QString> store{{"File1", "/x/a.prv"}, {"File2", ""}, {"File3", "/x/b.prv"}};
  RecentFileList list("Recent Project List", "File%d", 4, 30);
  list.ReadList([&](const QString& section, const QString& key) {
    EXPECT_EQ(section, "Recent Project List");
    return store[key];
  });
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], "/x/b.prv");
  list.Add("/x/c.prv");
  std::map<QString, QString> written;
  list.WriteList([&](const QString&, const QString& key, const QString& v) { written[key] = v; });
  EXPECT_EQ(written["File1"], "/x/c.prv");
  EXPECT_EQ(written["File3"], "/x/b.prv");
  // Unused slots are written as empty texts too, which clears older values.
  EXPECT_EQ(written["File4"], "");
}

TEST(ui_RecentFiles, DisplayNamesFitTheLength) {
  RecentFileList list("s", "File%d", 9, 30);
  // The limit is 30 characters. In the second case "C:\...\rota 12\fibra01.sor" has 26; keeping
  // "norte\" as well would make 32. A file name that is too long by itself is shown whole, without
  // its folders.
  struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"C:\\dados\\rota.sor", "C:\\dados\\rota.sor"},
      {"C:\\dados\\clientes\\norte\\rota 12\\fibra01.sor", "C:\\...\\rota 12\\fibra01.sor"},
      {"/home/tecnico/medidas/2024/rota/fibra01.sor", "/.../2024/rota/fibra01.sor"},
      {"/x/um_nome_de_arquivo_muito_longo_demais.sor", "um_nome_de_arquivo_muito_longo_demais.sor"},
  };
  for (const Case& c : cases) {
    list.Add(c.path);
    EXPECT_EQ(list.DisplayName(0), c.shown);
  }
}

TEST(ui_RecentFiles, MenuShowsTheEntriesOrTheGreyedPlaceholder) {
  TestApp();
  CommandRouter router;
  CommandActions actions(&router);
  QMenu menu;
  QAction* before = menu.addAction("Before");
  menu.addAction(actions.Action(33119, "Arquivos recentes"));
  QAction* after = menu.addAction("After");
  RecentFileList list("Recent File List", "File%d", 9, 30);
  auto actionOf = [&](uint32_t id) { return actions.Action(id); };

  list.UpdateMenu(&menu, 33119, "<nenhum>", actionOf);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[1]->text(), "<nenhum>");
  EXPECT_FALSE(menu.actions()[1]->isEnabled());

  list.Add("/t/a&b.sor");
  list.Add("/t/c.sor");
  list.UpdateMenu(&menu, 33119, "<nenhum>", actionOf);
  QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0], before);
  EXPECT_EQ(items[1]->text(), "&1 /t/c.sor");
  EXPECT_EQ(CommandActions::IdOf(items[1]), 33119u);
  // Qt takes a single ampersand in a menu text as the shortcut mark, so the one in the path is
  // doubled.
  EXPECT_EQ(items[2]->text(), "&2 /t/a&&b.sor");
  EXPECT_EQ(CommandActions::IdOf(items[2]), 33120u);
  EXPECT_EQ(items[3], after);
}
