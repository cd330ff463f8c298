// The program started offscreen for the instrument dialogs: commands sent to the main
// window, modal dialogs driven while they run, events pumped until something happens.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

#include "tests/app/AppFixture.h"
#include "instrument/ui/DialogItems.h"
#include "app/MainFrame.h"

class InstrumentUiTest : public AppFixture {
 protected:
  void TearDown() override;

  // Starts the program with no dialog dismisser (the tests answer their own dialogs).
  void StartProgram();
  kalviro::CMainFrame* Frame() const { return app->Frame(); }
  // WM_COMMAND to the main window, as a menu does.
  void Command(uint32_t id);

  // Runs action once a modal dialog of type T is the active modal window.
  template <class T>
  void WhenDialog(std::function<void(T*)> action) {
    WhenModal([action](QDialog* d) {
      if (auto* t = dynamic_cast<T*>(d)) {
        action(t);
        return true;
      }
      return false;
    });
  }
  // The connect dialog: LAN to 127.0.0.1 on this port, confirmed (which connects).
  void ConnectTcpThroughTheDialogs(const std::string& port);
  // Handles events until done answers true or ms (real) have passed; answers done().
  static bool PumpUntil(const std::function<bool()>& done, int ms = 10000);
  // Saves a picture of the widget into the build folder.
  static void SavePicture(QWidget* widget, const char* name);
  // The pane-0 text of the main status bar.
  std::string StatusText() const;
  // Messages shown so far with this string id.
  int Shown(int stringId) const;

 private:
  void WhenModal(std::function<bool(QDialog*)> action);
  QTimer watcher_;
};
