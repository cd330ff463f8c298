/*
 * Builds a pane's page once and registers it with the grid host after OnInitDialog has succeeded;
 * the destructor takes it off again.
 */
#include "ViewPane.h"

#include <QKeyEvent>

#include <cstring>
#include <vector>

#include "GridHost.h"
#include "shell/Profile.h"

namespace kalviro {

CViewPane::CViewPane(int16_t templateId_, int32_t pageId_, QWidget* parent)
    : QWidget(parent), templateId(templateId_), pageId(pageId_) {}

CViewPane::~CViewPane() { GridHost().UnregisterTablePage(this); }

bool CViewPane::CreatePage(QWidget* parent) {
  if (created_) return true;
  if (parent) setParent(parent);
  // Set before OnInitDialog, so a CreatePage call made from inside it returns at once instead of
  // starting over.
  created_ = true;
  if (!OnInitDialog()) {
    created_ = false;
    return false;
  }
  GridHost().RegisterTablePage(this);
  return true;
}

void CViewPane::KeepFont(const LogFont& lf, const std::string& section) {
  logFont = lf;
  font = std::make_unique<QFont>(ToQFont(lf));
  std::vector<uint8_t> bytes(sizeof lf);
  std::memcpy(bytes.data(), &lf, sizeof lf);
  Profile::App().WriteBinary(section, "Font Info", bytes);
}

void CViewPane::keyPressEvent(QKeyEvent* event) {
  // Accepting these keys here stops them from travelling on to the parent widget.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace kalviro
