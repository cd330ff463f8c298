// The base of the table view's pages, as far as the grid and list pages need it: the page's
// ids, captions and font, the operations through which its view refreshes it, copies it and
// sets its font, its commands, and the creation of its window. The views bring the rest of
// the base (tabs, placement); they keep these names.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <QFont>
#include <QWidget>

#include "otdr/ui/commands.h"
#include "shell/windows/LogFont.h"

namespace kalviro {

class CViewPane : public QWidget, public otdr::ui::CommandTarget {
  Q_OBJECT
 public:
  CViewPane(int16_t templateId, int32_t pageId, QWidget* parent = nullptr);
  ~CViewPane() override;

  // Makes the page's window (once): its controls are set up by OnInitDialog. False when the
  // set-up failed; the page then stays without window.
  bool CreatePage(QWidget* parent);
  bool HasWindow() const { return created_; }

  virtual void Refresh() {}
  virtual void InitCaption() {}
  virtual void OnPageCreated() {}
  virtual void Copy() {}
  virtual void SetFont(const LogFont* lf) {}

  // Runs the page's handler of a command; false when it has none.
  bool ExecuteCommand(uint32_t id) { return DoCommand(id); }

  uint8_t shown = 0;
  int16_t templateId;
  int32_t pageId;
  int32_t tabIndex = -1;
  std::string caption;
  std::string frameCaption;
  std::unique_ptr<QFont> font;
  LogFont logFont{};

 protected:
  virtual bool OnInitDialog() { return true; }
  // Keeps the font and writes its record to section/"Font Info".
  void KeepFont(const LogFont& lf, const std::string& section);
  // Enter goes to the focused control and Escape does nothing: neither closes the page.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool created_ = false;
};

} // namespace kalviro
