// OTDRKalviro: the desktop program.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

#include "app/OtdrApp.h"
#include "app/QtPrompts.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  // The program ends when its main window has closed, not when some window was the last.
  QApplication::setQuitOnLastWindowClosed(false);
  // Numbers are read and written in the C locale whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  // The standard buttons and dialogs in the program's language.
  QTranslator translator;
  if (translator.load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&translator);

  kalviro::QtPrompts prompts;
  kalviro::SetPrompts(&prompts);
  int result = 0;
  {
    kalviro::COtdrApp app;
    app.onMainWindowClosed = [] { QApplication::quit(); };
    if (app.InitInstance(QApplication::arguments().mid(1))) result = QApplication::exec();
    app.ExitInstance();
  }
  kalviro::SetPrompts(nullptr);
  return result;
}
